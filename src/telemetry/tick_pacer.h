#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace quorvin::telemetry {

// Paces the monitor loop. `wait` blocks until the next tick is due and answers
// false once `stop` has been called (at once, not at the next tick).
class TickPacer {
 public:
  virtual ~TickPacer() = default;
  virtual bool wait() = 0;
  virtual void stop() = 0;
  // Makes a stopped pacer usable for the next loop.
  virtual void reset() = 0;
  // Lets the waiting (or the next) `wait` return at once, outside the period:
  // something changed that the loop should look at now. Wakes that come while
  // a tick runs fold into one extra tick. The period's own ticks stay where
  // they were.
  virtual void wake() {}
};

// When each tick of a fixed period is due. The first is due at the first
// call; deadlines advance by whole periods from the start, so ticks missed
// while a slow tick ran are due at once, back to back.
class TickSchedule {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  explicit TickSchedule(std::chrono::milliseconds period) : period_(period) {}

  // The deadline of the next tick; moves the schedule past it.
  TimePoint next(TimePoint now);
  // The deadline of the next tick, leaving the schedule where it is.
  TimePoint peek(TimePoint now);
  // Moves the schedule past the tick `peek` answered.
  void advance() { due_ += period_; }

 private:
  std::chrono::milliseconds period_;
  bool started_ = false;
  TimePoint due_{};
};

// Real time: waits on a condition variable so that stop is prompt.
class IntervalPacer final : public TickPacer {
 public:
  explicit IntervalPacer(std::chrono::milliseconds period) : period_(period), schedule_(period) {}
  bool wait() override;
  void stop() override;
  void reset() override;
  void wake() override;

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopped_ = false;
  bool woken_ = false;
  std::chrono::milliseconds period_;
  TickSchedule schedule_;
};

// Ticks only when told to; `tick` returns once the loop has finished that
// tick and is waiting again, so tests observe each tick's events in full.
class ManualPacer final : public TickPacer {
 public:
  bool wait() override;
  void stop() override;
  void reset() override;

  // Releases one tick and waits until the loop has taken and finished it.
  void tick();
  std::uint64_t ticks_taken() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopped_ = false;
  bool waiting_ = false;
  std::uint64_t permits_ = 0;
  std::uint64_t taken_ = 0;
};

}  // namespace quorvin::telemetry
