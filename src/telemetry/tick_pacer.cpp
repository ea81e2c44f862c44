#include "telemetry/tick_pacer.h"

namespace quorvin::telemetry {

TickSchedule::TimePoint TickSchedule::peek(TimePoint now) {
  if (!started_) {
    started_ = true;
    due_ = now;
  }
  return due_;
}

TickSchedule::TimePoint TickSchedule::next(TimePoint now) {
  TimePoint due = peek(now);
  advance();
  return due;
}

bool IntervalPacer::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (stopped_) return false;
  auto due = schedule_.peek(std::chrono::steady_clock::now());
  bool woken = wake_.wait_until(lock, due, [&] { return stopped_ || woken_; });
  if (stopped_) return false;
  if (woken && woken_) {
    woken_ = false;
    return true;
  }
  schedule_.advance();
  return true;
}

void IntervalPacer::wake() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ = true;
  }
  wake_.notify_all();
}

void IntervalPacer::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }
  wake_.notify_all();
}

void IntervalPacer::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = false;
  woken_ = false;
  schedule_ = TickSchedule(period_);
}

void ManualPacer::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = false;
  permits_ = 0;
}

bool ManualPacer::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  waiting_ = true;
  changed_.notify_all();
  changed_.wait(lock, [&] { return stopped_ || permits_ > 0; });
  waiting_ = false;
  if (stopped_) return false;
  --permits_;
  ++taken_;
  return true;
}

void ManualPacer::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}

void ManualPacer::tick() {
  std::unique_lock<std::mutex> lock(mutex_);
  ++permits_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return stopped_ || (permits_ == 0 && waiting_); });
}

std::uint64_t ManualPacer::ticks_taken() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return taken_;
}

}  // namespace quorvin::telemetry
