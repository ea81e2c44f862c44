// Waking the pacer: a tick at once, outside the period, without moving the
// period's own ticks.
#include "telemetry/tick_pacer.h"

#include <gtest/gtest.h>

#include <future>

namespace quorvin::telemetry {
namespace {

using namespace std::chrono;

TEST(IntervalPacer, AWakeReleasesTheWaitingTickAndFoldsRepeatedWakes) {
  // The period is far beyond the test: only the first tick and wakes return.
  IntervalPacer pacer(hours(1));
  EXPECT_TRUE(pacer.wait());  // the first tick is due at once
  auto second = std::async(std::launch::async, [&] { return pacer.wait(); });
  pacer.wake();
  EXPECT_TRUE(second.get());
  // Wakes while no one waits are kept, but several count as one tick.
  pacer.wake();
  pacer.wake();
  EXPECT_TRUE(pacer.wait());
  // With no wake left the next wait lasts until stopped (a second tick from
  // the folded wakes would return true here).
  auto stopper = std::async(std::launch::async, [&] { pacer.stop(); });
  EXPECT_FALSE(pacer.wait());
  stopper.get();
}

TEST(TickSchedule, PeekingLeavesTheScheduleWhereItIs) {
  TickSchedule schedule(milliseconds(2000));
  TickSchedule::TimePoint t0{seconds(100)};
  EXPECT_EQ(schedule.peek(t0), t0);
  EXPECT_EQ(schedule.peek(t0 + milliseconds(500)), t0);
  schedule.advance();
  EXPECT_EQ(schedule.peek(t0 + milliseconds(700)), t0 + milliseconds(2000));
  EXPECT_EQ(schedule.next(t0 + milliseconds(900)), t0 + milliseconds(2000));
  EXPECT_EQ(schedule.peek(t0 + milliseconds(900)), t0 + milliseconds(4000));
}

}  // namespace
}  // namespace quorvin::telemetry
