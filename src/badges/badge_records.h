#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/result.h"

namespace quorvin::badges {

// One unlocked badge; one row of user_badges.
struct UserBadge {
  std::string id;
  std::string badge_id;
  std::int64_t unlocked_at = 0;
  std::optional<std::string> session_id;
  std::optional<std::string> metadata;
};

// One row of streaks. Daily kinds keep a "YYYY-MM-DD" date as last activity,
// the weekly one an ISO week key such as "2025-W7".
struct Streak {
  std::string id;
  std::string streak_type;
  std::int32_t current_count = 0;
  std::int32_t longest_count = 0;
  std::optional<std::string> last_activity_date;
  std::optional<std::int64_t> started_at;
  std::int64_t updated_at = 0;
};

struct BadgeProgress {
  std::string badge_id;
  std::int32_t current_value = 0;
  std::int32_t target_value = 0;
  std::int64_t updated_at = 0;
};

// The summary of one ended session that the page sends for evaluation.
struct SessionStatsForBadges {
  std::string session_id;
  std::string mode;
  std::int32_t duration_minutes = 0;
  std::int32_t final_bandwidth = 0;
  std::int32_t distraction_count = 0;
  std::int32_t delay_gates_shown = 0;
  std::int32_t delay_gates_returned = 0;
  std::int32_t blocks_shown = 0;
  std::int32_t extensions_survived = 0;
  double total_penalties = 0;
  double total_bonuses = 0;
  bool completed = false;
  bool quit_early = false;
};

struct BadgeEvaluationResult {
  std::vector<UserBadge> unlocked;
  std::vector<BadgeProgress> progress_updates;
  std::vector<Streak> streak_updates;
};

void to_json(Json& j, const UserBadge& badge);
void to_json(Json& j, const Streak& streak);
void to_json(Json& j, const BadgeProgress& progress);
void to_json(Json& j, const SessionStatsForBadges& stats);
void to_json(Json& j, const BadgeEvaluationResult& result);

// Strict: every member must be present with its JSON type. Counts must be
// whole numbers from 0 to 2147483647 and the bandwidth a 32-bit integer, so
// nothing is truncated or wrapped on the way in and no lifetime counter can
// be driven backwards. Throws std::invalid_argument naming the member.
void from_json(const Json& j, SessionStatsForBadges& stats);

}  // namespace quorvin::badges
