#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include <tl/expected.hpp>

namespace quorvin::shell {

// One running program per data directory, so two programs never share one
// database. The session bus already keeps a second launch in the same desktop
// session from starting (the application id); this lock is what holds without
// a bus, or across sessions that share a home directory.
//
// The lock is an flock() on "quorvin.lock" in the data directory. The kernel
// drops it when its holder exits in any way, killed included, so a lock file
// left behind never blocks a start: only a live holder does.
class InstanceLock {
 public:
  struct Held {
    // The holder's process id as it wrote it; none while it has not yet.
    std::optional<pid_t> holder;
  };
  struct Failure {
    // Set when another live process holds the lock; otherwise `error` says
    // why no lock could be taken at all.
    std::optional<Held> held;
    std::string error;
  };

  static tl::expected<InstanceLock, Failure> acquire(const std::filesystem::path& data_dir);

  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

  const std::filesystem::path& path() const { return path_; }

 private:
  InstanceLock(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::filesystem::path path_;
};

inline constexpr const char* kLockFile = "quorvin.lock";

// Asks the program holding the lock to show its bar (SIGUSR2), after checking
// that `pid` still runs the same executable as this process, so a recycled
// process id is never signalled. False when it could not be asked.
bool ask_holder_to_show(pid_t pid);

// The executable a process runs, from /proc; empty when unknown.
std::string process_executable(pid_t pid);

}  // namespace quorvin::shell
