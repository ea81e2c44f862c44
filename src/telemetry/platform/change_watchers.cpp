#include "telemetry/platform/change_watchers.h"

#include <vector>

namespace quorvin::telemetry {

std::shared_ptr<void> ChangeWatchers::add(std::function<void()> changed) {
  std::uint64_t id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    id = next_++;
    list_[id] = std::move(changed);
  }
  return std::shared_ptr<void>(nullptr, [self = shared_from_this(), id](void*) {
    std::lock_guard<std::recursive_mutex> calling(self->calling_);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->list_.erase(id);
  });
}

void ChangeWatchers::call_all() {
  std::lock_guard<std::recursive_mutex> calling(calling_);
  std::vector<std::uint64_t> ids;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [id, watcher] : list_) ids.push_back(id);
  }
  // Each callback is looked up again: an earlier one may have dropped it.
  for (auto id : ids) {
    std::function<void()> call;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = list_.find(id);
      if (it == list_.end()) continue;
      call = it->second;
    }
    call();
  }
}

}  // namespace quorvin::telemetry
