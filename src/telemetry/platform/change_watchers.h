#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace quorvin::telemetry {

// The callbacks that hear of a desktop's changes, called from the desktop's
// own thread. Kept in a shared object so that a watch handle may outlive the
// desktop. Calls are made under `calling_`, so once a handle's drop returns
// its callback is never called again; a callback may drop its own handle.
class ChangeWatchers : public std::enable_shared_from_this<ChangeWatchers> {
 public:
  // `changed` is called until the returned handle is dropped.
  std::shared_ptr<void> add(std::function<void()> changed);
  void call_all();

 private:
  std::recursive_mutex calling_;
  std::mutex mutex_;
  std::uint64_t next_ = 1;
  std::map<std::uint64_t, std::function<void()>> list_;
};

}  // namespace quorvin::telemetry
