#pragma once

#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "badges/badge_records.h"
#include "badges/badge_store.h"
#include "storage/database.h"
#include "support/clock.h"

namespace quorvin::badges {

// A civil date as a day number (days since 1970-01-01), read strictly from
// "YYYY-MM-DD". The error says which text failed and why.
tl::expected<long, std::string> parse_day(std::string_view date);

// How one daily-kind streak moved in an evaluation.
struct DailyStep {
  Streak streak;
  // The run restarted at 1 after a gap of two days or more.
  bool restarted = false;
  // The count the run had before this step.
  std::int32_t previous_count = 0;
};

// Advances a daily-kind streak ("daily", "zen_daily", ...) for a completed
// session today: the next day adds one, a gap restarts the run at 1, the same
// day (or a clock that went back) leaves the count as it is.
Expected<DailyStep> update_daily_streak(storage::Database& db, const Clock& clock, std::string_view type);

// Advances the "weekly" streak by ISO week; week 52 or 53 followed by week 1 of
// the next year continues the run.
Expected<Streak> update_weekly_streak(storage::Database& db, const Clock& clock);

// The streak's last activity was yesterday: one more missed day breaks it.
bool is_streak_at_risk(const Streak& streak, const Clock& clock);

}  // namespace quorvin::badges
