#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "telemetry/platform/process_runner.h"

extern char** environ;

namespace quorvin::telemetry::desktop {

// Polls a condition until it holds or the deadline passes: the desktop
// answers asynchronously (the window manager maps, focuses, iconifies).
inline bool wait_until(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Runs xdotool (or another tool) and fails loudly when it does.
inline void run_tool(const std::vector<std::string>& argv) {
  PosixProcessRunner runner;
  auto out = runner.run(argv, std::chrono::seconds(10));
  if (!out || !out->success()) throw std::runtime_error("tool failed: " + argv[0]);
}

// One test window (see x11_test_client.cpp), closed when it goes out of scope.
class TestWindow {
 public:
  TestWindow(const std::filesystem::path& dir, const std::string& name, std::vector<std::string> args)
      : out_(dir / (name + ".out")) {
    args.insert(args.begin(), QUORVIN_X11_TEST_CLIENT);
    args.push_back("--out");
    args.push_back(out_.string());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("cannot start the test client");
    }
    // The map comes within milliseconds on a quiet machine; the bound is wide
    // because these tests run beside the compositors' under a loaded make test.
    // A client that ended without mapping says how, instead of a silent wait.
    int status = 0;
    pid_t ended = 0;
    const bool mapped = wait_until(
        [&] {
          if (read_file(out_).find('\n') != std::string::npos) return true;
          if (ended == 0) ended = ::waitpid(pid_, &status, WNOHANG);
          return ended == pid_;
        },
        std::chrono::seconds(30));
    if (ended == pid_) {
      pid_ = -1;
      throw std::runtime_error("the test client ended before its window mapped (exit status " +
                               std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                               "; 2: no X display, 3: no --out file)");
    }
    if (!mapped) throw std::runtime_error("test window did not map within 30 s");
    std::istringstream first(read_file(out_));
    std::string word;
    first >> word >> window_;
  }
  ~TestWindow() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  std::uint32_t window() const { return window_; }
  std::string id() const { return std::to_string(window_); }
  std::string output() const { return read_file(out_); }

 private:
  std::filesystem::path out_;
  pid_t pid_ = -1;
  std::uint32_t window_ = 0;
};

}  // namespace quorvin::telemetry::desktop
