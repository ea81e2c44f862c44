/*
 * Stands in for real processes: a test queues outcomes, lets the code under test run, then reads
 * back the argument vectors it passed. Only run consumes the queue; spawn_detached has its own
 * record and its own error. One mutex guards the queue and both records.
 */
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "telemetry/platform/process_runner.h"

namespace quorvin::telemetry::testing {

// Records every argument vector and answers from a queue of canned outcomes
// (in call order); with the queue empty a call succeeds with no output.
class FakeProcessRunner final : public ProcessRunner {
 public:
  using Outcome = tl::expected<ProcessOutput, std::string>;

  void push(Outcome outcome) {
    std::lock_guard<std::mutex> lock(mutex_);
    outcomes_.push_back(std::move(outcome));
  }
  void push_ok(std::string out) { push(ProcessOutput{0, false, std::move(out), ""}); }
  void push_exit(int status, std::string err, std::string out = "") {
    push(ProcessOutput{status, false, std::move(out), std::move(err)});
  }
  // A timeout is still a ProcessOutput, with status -1 and the flag set; only push_cannot_start
  // queues an error.
  void push_timeout() { push(ProcessOutput{-1, true, "", ""}); }
  void push_cannot_start(std::string error) { push(tl::unexpected<std::string>(std::move(error))); }

  // The time limit is ignored, so even a queued timeout returns at once.
  Outcome run(const std::vector<std::string>& argv, std::chrono::milliseconds) override {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(argv);
    if (outcomes_.empty()) return ProcessOutput{0, false, "", ""};
    Outcome next = std::move(outcomes_.front());
    outcomes_.pop_front();
    return next;
  }

  Status spawn_detached(const std::vector<std::string>& argv) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded before the error check, so failed spawns are listed too.
    detached_.push_back(argv);
    if (spawn_error_.empty()) return {};
    return tl::unexpected<std::string>(spawn_error_);
  }

  // Not used up like a queued outcome: later spawns keep failing until an empty string is set.
  void fail_spawns(std::string error) { spawn_error_ = std::move(error); }

  // Answers a copy made under the lock, so later runs don't change it.
  std::vector<std::vector<std::string>> calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  std::vector<std::vector<std::string>> detached() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return detached_;
  }

 private:
  mutable std::mutex mutex_;
  std::deque<Outcome> outcomes_;
  std::vector<std::vector<std::string>> calls_;
  std::vector<std::vector<std::string>> detached_;
  std::string spawn_error_;
};

}  // namespace quorvin::telemetry::testing
