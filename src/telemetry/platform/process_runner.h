#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "bridge/result.h"

namespace quorvin::telemetry {

// A hung helper (a script waiting on a dialog, say) must not freeze the
// monitor for the rest of a session, so every child gets a time limit.
inline constexpr std::chrono::milliseconds kChildTimeLimit{5000};

struct ProcessOutput {
  int exit_status = -1;  // -1 when killed by a signal or for the time limit
  bool timed_out = false;
  std::string stdout_text;  // raw bytes
  std::string stderr_text;

  bool success() const { return exit_status == 0 && !timed_out; }
};

// Starts child processes from an argument vector (never through a shell).
class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;

  // Runs argv[0] (looked up on PATH), waits at most `time_limit`, then kills it.
  // The error is the system's text when the process cannot be started.
  virtual tl::expected<ProcessOutput, std::string> run(const std::vector<std::string>& argv,
                                                       std::chrono::milliseconds time_limit = kChildTimeLimit) = 0;

  // Starts a process that outlives the call (an application being launched);
  // it is reaped in the background.
  virtual Status spawn_detached(const std::vector<std::string>& argv) = 0;
};

// The real runner: posix_spawnp with pipes.
class PosixProcessRunner final : public ProcessRunner {
 public:
  tl::expected<ProcessOutput, std::string> run(const std::vector<std::string>& argv,
                                               std::chrono::milliseconds time_limit = kChildTimeLimit) override;
  Status spawn_detached(const std::vector<std::string>& argv) override;
};

}  // namespace quorvin::telemetry
