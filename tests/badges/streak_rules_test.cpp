/*
 * Checks the two calendar helpers behind streaks, one turning a date text into a day number and
 * the other naming the ISO week.
 */
#include "badges/streak_rules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/test_support.h"

namespace quorvin::badges {
namespace {

TEST(StreakRulesTest, ParsesOnlyRealCalendarDays) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {"2025-03-01", true}, {"2024-02-29", true}, {"1970-01-01", true}, {"2025-02-29", false},
      {"2025-13-01", false}, {"2025-00-10", false}, {"2025-3-1", false}, {"2025-03-01T00:00", false},
      {"", false},          {"20250301", false},   {"2025/03/01", false}, {"+025-03-01", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_day(c.text).has_value(), c.ok) << c.text;
  }
  // Day numbers count from 1970-01-01, so a difference of 1 means consecutive days even across a
  // month or year end.
  EXPECT_EQ(*parse_day("2025-03-01") - *parse_day("2025-02-28"), 1);
  EXPECT_EQ(*parse_day("2025-01-01") - *parse_day("2024-12-31"), 1);
  EXPECT_EQ(*parse_day("1970-01-01"), 0);
}

TEST(StreakRulesTest, WeekKeysAreIsoWeeksWithoutPadding) {
  ManualClock clock;
  struct Case {
    const char* utc;
    const char* key;
  };
  // An ISO week belongs to the year of its Thursday: Monday 2025-12-29 leads to Thursday
  // 2026-01-01, hence 2026-W1.
  const Case cases[] = {
      {"2025-02-10T00:00:00", "2025-W7"},  {"2025-02-16T23:59:59", "2025-W7"},
      {"2025-12-28T12:00:00", "2025-W52"}, {"2025-12-29T00:00:00", "2026-W1"},
      {"2027-01-03T12:00:00", "2026-W53"}, {"2021-01-03T12:00:00", "2020-W53"},
  };
  for (const Case& c : cases) {
    clock.set(testing::utc_ms(c.utc));
    EXPECT_EQ(iso_week_key(clock.local_now()), c.key) << c.utc;
  }
}

}  // namespace
}  // namespace quorvin::badges
