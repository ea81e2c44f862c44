#pragma once

#include "badges/badge_records.h"
#include "badges/badge_store.h"
#include "storage/database.h"
#include "support/clock.h"

namespace quorvin::badges {

// Lifetime stats kept for the two resilience badges: daily runs of two days or
// more that a gap broke, and those of the seven days or more among them.
inline constexpr const char* kDailyStreaksBroken = "daily_streaks_broken";
inline constexpr const char* kLongStreaksBroken = "long_streaks_broken";

// Counts a completed session into the lifetime stats and streaks, tests every
// locked badge and stores what unlocks. The steps are not one transaction: a
// step that fails returns its error and what earlier steps stored stays.
Expected<BadgeEvaluationResult> evaluate_session(storage::Database& db, const Clock& clock,
                                                 const SessionStatsForBadges& stats);

}  // namespace quorvin::badges
