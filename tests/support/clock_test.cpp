#include "support/clock.h"

#include <gtest/gtest.h>

#include "testing/test_support.h"

namespace quorvin {
namespace {

using testing::utc_ms;

struct WorkdayCase {
  const char* local;
  int offset_minutes;
  const char* workday;
};

class Workday : public ::testing::TestWithParam<WorkdayCase> {};

TEST_P(Workday, TurnsAtFiveInTheMorningLocalTime) {
  const auto& c = GetParam();
  ManualClock clock(utc_ms(c.local) - static_cast<std::int64_t>(c.offset_minutes) * 60000, c.offset_minutes);
  EXPECT_EQ(workday_date(clock.local_now()), c.workday);
}

INSTANTIATE_TEST_SUITE_P(Table, Workday,
                         ::testing::Values(WorkdayCase{"2025-03-02T04:59:59", 0, "2025-03-01"},
                                           WorkdayCase{"2025-03-02T05:00:00", 0, "2025-03-02"},
                                           WorkdayCase{"2025-03-01T00:00:00", 0, "2025-02-28"},
                                           WorkdayCase{"2024-03-01T03:00:00", 0, "2024-02-29"},
                                           WorkdayCase{"2025-01-01T04:00:00", 60, "2024-12-31"},
                                           WorkdayCase{"2025-06-15T04:59:59", -420, "2025-06-14"},
                                           WorkdayCase{"2025-06-15T23:59:59", 330, "2025-06-15"}));

struct WeekCase {
  const char* local;
  const char* key;
};

class IsoWeek : public ::testing::TestWithParam<WeekCase> {};

TEST_P(IsoWeek, UsesIsoYearAndUnpaddedWeek) {
  ManualClock clock(utc_ms(GetParam().local), 0);
  EXPECT_EQ(iso_week_key(clock.local_now()), GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(Table, IsoWeek,
                         ::testing::Values(WeekCase{"2025-02-12T10:00:00", "2025-W7"},
                                           WeekCase{"2024-12-30T10:00:00", "2025-W1"},
                                           WeekCase{"2021-01-03T10:00:00", "2020-W53"},
                                           WeekCase{"2025-12-28T10:00:00", "2025-W52"}));

TEST(Clock, LocalTimeFollowsTheOffset) {
  ManualClock clock(utc_ms("2025-03-01T23:30:00"), 60);
  LocalTime local = clock.local_now();
  EXPECT_EQ(format_date(local), "2025-03-02");
  EXPECT_EQ(local.hour(), 0);
}

TEST(Clock, Rfc3339HasMillisecondsAndZeroOffset) {
  EXPECT_EQ(rfc3339_utc(utc_ms("2025-03-01T10:00:00") + 42), "2025-03-01T10:00:00.042+00:00");
}

TEST(Clock, SwitchableClockFixesAndReleases) {
  SwitchableClock clock;
  clock.fix(utc_ms("2030-01-01T00:00:00"), 120);
  EXPECT_EQ(clock.now_ms(), utc_ms("2030-01-01T00:00:00"));
  EXPECT_EQ(clock.local_now().hour(), 2);
  clock.release();
  EXPECT_GT(clock.now_ms(), utc_ms("2026-01-01T00:00:00"));
}

}  // namespace
}  // namespace quorvin
