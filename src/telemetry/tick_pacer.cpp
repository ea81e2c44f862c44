#include "telemetry/tick_pacer.h"

namespace quorvin::telemetry {

TickSchedule::TimePoint TickSchedule::next(TimePoint now) {
  if (!started_) {
    started_ = true;
    due_ = now;
  }
  TimePoint due = due_;
  due_ += period_;
  return due;
}

bool IntervalPacer::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (stopped_) return false;
  auto due = schedule_.next(std::chrono::steady_clock::now());
  wake_.wait_until(lock, due, [&] { return stopped_; });
  return !stopped_;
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
