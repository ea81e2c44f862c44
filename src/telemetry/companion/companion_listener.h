#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <tl/expected.hpp>

#include "support/clock.h"
#include "telemetry/companion/companion_hub.h"
#include "telemetry/companion/companion_socket.h"

namespace quorvin::telemetry::companion {

struct ListenerOptions {
  // When accept fails for want of descriptors or memory, the waiting
  // connection stays in the queue and the socket stays readable: asking again
  // at once would spin. The socket is left alone this long, doubling up to
  // the most, and asked again after.
  std::chrono::milliseconds accept_backoff{100};
  std::chrono::milliseconds accept_backoff_most{5000};
  const Clock* clock = nullptr;  // the system's when none
};

// Accepts the native hosts' connections on the user's private socket and
// hands their messages to the hub, on a thread of its own. A connection from
// another user is closed unread; one that sends something malformed or
// oversized is dropped.
class CompanionListener {
 public:
  // Prepares `dir` (0700), binds its socket (0600) and starts serving.
  static tl::expected<std::unique_ptr<CompanionListener>, std::string> start(std::shared_ptr<CompanionHub> hub,
                                                                             const std::filesystem::path& dir,
                                                                             ListenerOptions options = {});
  ~CompanionListener();
  CompanionListener(const CompanionListener&) = delete;
  CompanionListener& operator=(const CompanionListener&) = delete;

  const std::filesystem::path& socket_path() const { return socket_path_; }
  // Connections closed because their peer was another user.
  std::uint64_t refused_connections() const { return refused_.load(); }
  // Calls of accept, successful or not.
  std::uint64_t accept_attempts() const { return accept_attempts_.load(); }

 private:
  CompanionListener(std::shared_ptr<CompanionHub> hub, std::filesystem::path socket_path, UniqueFd listening,
                    UniqueFd wake_read, UniqueFd wake_write, ListenerOptions options);
  void serve();

  std::shared_ptr<CompanionHub> hub_;
  std::filesystem::path socket_path_;
  UniqueFd listening_;
  UniqueFd wake_read_;
  UniqueFd wake_write_;
  ListenerOptions options_;
  std::atomic<std::uint64_t> refused_{0};
  std::atomic<std::uint64_t> accept_attempts_{0};
  // The bound socket file, so only that file is removed at the end.
  std::uint64_t socket_dev_ = 0;
  std::uint64_t socket_ino_ = 0;
  std::thread thread_;
};

}  // namespace quorvin::telemetry::companion
