#pragma once

// What the tests of the Wayland probes against a live compositor (sway,
// KWin, GNOME Shell) share: a private folder of desktop entries for the
// applications they start, those applications as child processes, and
// waiting on the probe's pushed changes.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include <gmock/gmock.h>
#include <tl/expected.hpp>

#include "telemetry/platform/active_app_info.h"
#include "telemetry/platform/platform_monitor.h"

namespace quorvin::telemetry::wayland_testing {

// A new empty folder under $TMPDIR (else /tmp); empty when none could be made.
inline std::filesystem::path make_temp_dir(const std::string& stem) {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + stem + "-XXXXXX";
  std::vector<char> buffer(templ.begin(), templ.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) return {};
  return buffer.data();
}

// A temporary folder holding the desktop entries the tests' windows are
// named by, with XDG_DATA_DIRS and XDG_DATA_HOME pointed into it so that no
// entry of the machine's can match; removed when it goes out of scope.
//   "Alpha Notes": quorvin.test.alpha.desktop, matched by its desktop-file
//     id, the way Wayland applications name themselves;
//   "Beta Board": beta-board.desktop, matched by StartupWMClass
//     quorvin-test-beta.
class PrivateDesktopEntries {
 public:
  PrivateDesktopEntries() = default;
  ~PrivateDesktopEntries() { remove(); }
  PrivateDesktopEntries(const PrivateDesktopEntries&) = delete;
  PrivateDesktopEntries& operator=(const PrivateDesktopEntries&) = delete;

  // False when the folder could not be made.
  bool create(const std::string& stem) {
    dir_ = make_temp_dir(stem);
    if (dir_.empty()) return false;
    std::filesystem::create_directories(dir_ / "data" / "applications");
    std::filesystem::create_directories(dir_ / "home-data");
    write_entry("quorvin.test.alpha.desktop", "Alpha Notes", "");
    write_entry("beta-board.desktop", "Beta Board", "quorvin-test-beta");
    ::setenv("XDG_DATA_DIRS", (dir_ / "data").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir_ / "home-data").c_str(), 1);
    return true;
  }
  void remove() {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    dir_.clear();
  }
  // The folder, for the test's own files (FIFOs, scripts).
  const std::filesystem::path& dir() const { return dir_; }

 private:
  void write_entry(const std::string& id, const std::string& name, const std::string& wm_class) {
    std::ofstream out(dir_ / "data" / "applications" / id);
    // The program is one no window runs, so only the id or class can match.
    out << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=quorvin-no-such-program-" << name.size()
        << "\n";
    if (!wm_class.empty()) out << "StartupWMClass=" << wm_class << "\n";
  }

  std::filesystem::path dir_;
};

// A program the test started, ended with SIGTERM (and reaped) when it goes
// out of scope or at close().
class ChildProgram {
 public:
  // `args[0]` is the program: a path, or with `search_path` a name looked up
  // in $PATH. `env` null keeps this process's environment.
  ChildProgram(std::vector<std::string> args, bool search_path, char* const* env) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    char* const* envp = env != nullptr ? env : environ;
    const int spawned = search_path ? posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), envp)
                                    : posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp);
    if (spawned != 0) pid_ = -1;
  }
  ~ChildProgram() { close(); }
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;
  void close() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// Counts the changes a watch pushes, so that a test can wait for the next one.
class ChangeCounter {
 public:
  // Counts `monitor`'s changes until detach() (or the end of the counter).
  void attach(PlatformMonitor& monitor) { handle_ = monitor.watch_changes(counter()); }
  void detach() { handle_.reset(); }
  // The function to hand to another watch; the counter must outlive it.
  std::function<void()> counter() {
    return [this] {
      std::lock_guard<std::mutex> lock(mutex_);
      ++changes_;
      changed_.notify_all();
    };
  }
  std::uint64_t count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return changes_;
  }
  // Whether a change came after the `seen`-th before the deadline.
  bool wait_past(std::uint64_t seen, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_until(lock, deadline, [&] { return changes_ != seen; });
  }
  bool wait_past(std::uint64_t seen, std::chrono::steady_clock::duration limit) {
    return wait_past(seen, std::chrono::steady_clock::now() + limit);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t changes_ = 0;
  // Last, so that the watch is dropped before what it counts into.
  std::shared_ptr<void> handle_;
};

// Samples after every pushed change until `wanted` holds or `limit` passes;
// answers the last sample. No polling: a sample that never comes is a change
// that was not pushed.
inline tl::expected<ActiveAppInfo, std::string> sample_until(PlatformMonitor& monitor, ChangeCounter& changes,
                                                             const std::function<bool(const ActiveAppInfo&)>& wanted,
                                                             std::chrono::steady_clock::duration limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const std::uint64_t seen = changes.count();
    auto sample = monitor.get_frontmost_app();
    if (sample && wanted(*sample)) return sample;
    if (!changes.wait_past(seen, deadline)) return sample;
  }
}

// A sample of the application `name` with the window title `title`.
MATCHER_P2(IsApp, name, title, "") {
  if (!arg) {
    *result_listener << "no sample: " << arg.error();
    return false;
  }
  *result_listener << "sampled " << arg->app_name << " / " << arg->window_title.value_or("(no title)");
  return arg->app_name == name && arg->window_title == title;
}

}  // namespace quorvin::telemetry::wayland_testing
