/*
 * Converts the badge records to JSON and reads the session summary back from JSON with strict
 * checks. The writers use camelCase member names and write absent optionals as null, so the set of
 * keys is fixed per record. The reader goes through small typed helpers: `required` finds the
 * member, `whole_number` checks type and 32-bit range, and `count` adds the sign rule on top. A
 * failed check throws with the member's name and ends the read at that point.
 */
#include "badges/badge_records.h"

#include <limits>
#include <stdexcept>

namespace quorvin::badges {

namespace {

Json optional_json(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

// The returned reference points into `j`, so it must not outlive it. A member that is present but
// null passes here and is turned down by the caller's type check.
const Json& required(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end()) throw std::invalid_argument(std::string("missing field `") + key + "`");
  return *it;
}

// 3.0 is rejected although its value is whole, because the JSON type decides. What is returned
// fits in 32 bits, which lets `int32` narrow it without loss.
std::int64_t whole_number(const Json& j, const char* key) {
  const Json& value = required(j, key);
  if (!value.is_number_integer()) {
    throw std::invalid_argument(std::string("invalid type for `") + key + "`: expected a whole number, got " +
                                (value.is_number() ? "a non-integer number" : value.type_name()));
  }
  // Unsigned values are compared before the signed read below, since 18446744073709551615 read as
  // a signed 64-bit integer would turn into -1 and slip past both later range checks.
  if (value.is_number_unsigned() &&
      value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    throw std::invalid_argument(std::string("`") + key + "` is larger than 2147483647");
  }
  std::int64_t out = value.get<std::int64_t>();
  if (out > std::numeric_limits<std::int32_t>::max()) {
    throw std::invalid_argument(std::string("`") + key + "` is larger than 2147483647");
  }
  if (out < std::numeric_limits<std::int32_t>::min()) {
    throw std::invalid_argument(std::string("`") + key + "` is smaller than -2147483648");
  }
  return out;
}

std::int32_t int32(const Json& j, const char* key) { return static_cast<std::int32_t>(whole_number(j, key)); }

std::int32_t count(const Json& j, const char* key) {
  std::int32_t out = int32(j, key);
  if (out < 0) throw std::invalid_argument(std::string("`") + key + "` must not be negative");
  return out;
}

// Takes integers too, so 2 and 2.5 both pass; unlike for the whole numbers there is no range or
// sign check.
double number(const Json& j, const char* key) {
  const Json& value = required(j, key);
  if (!value.is_number()) {
    throw std::invalid_argument(std::string("invalid type for `") + key + "`: expected a number, got " +
                                value.type_name());
  }
  return value.get<double>();
}

bool boolean(const Json& j, const char* key) {
  const Json& value = required(j, key);
  if (!value.is_boolean()) {
    throw std::invalid_argument(std::string("invalid type for `") + key + "`: expected a boolean, got " +
                                value.type_name());
  }
  return value.get<bool>();
}

std::string text(const Json& j, const char* key) {
  const Json& value = required(j, key);
  if (!value.is_string()) {
    throw std::invalid_argument(std::string("invalid type for `") + key + "`: expected a string, got " +
                                value.type_name());
  }
  return value.get<std::string>();
}

}  // namespace

void to_json(Json& j, const UserBadge& badge) {
  j = Json::object();
  j["id"] = badge.id;
  j["badgeId"] = badge.badge_id;
  j["unlockedAt"] = badge.unlocked_at;
  j["sessionId"] = optional_json(badge.session_id);
  j["metadata"] = optional_json(badge.metadata);
}

void to_json(Json& j, const Streak& streak) {
  j = Json::object();
  j["id"] = streak.id;
  j["streakType"] = streak.streak_type;
  j["currentCount"] = streak.current_count;
  j["longestCount"] = streak.longest_count;
  j["lastActivityDate"] = optional_json(streak.last_activity_date);
  j["startedAt"] = streak.started_at ? Json(*streak.started_at) : Json(nullptr);
  j["updatedAt"] = streak.updated_at;
}

void to_json(Json& j, const BadgeProgress& progress) {
  j = Json::object();
  j["badgeId"] = progress.badge_id;
  j["currentValue"] = progress.current_value;
  j["targetValue"] = progress.target_value;
  j["updatedAt"] = progress.updated_at;
}

void to_json(Json& j, const SessionStatsForBadges& stats) {
  j = Json::object();
  j["sessionId"] = stats.session_id;
  j["mode"] = stats.mode;
  j["durationMinutes"] = stats.duration_minutes;
  j["finalBandwidth"] = stats.final_bandwidth;
  j["distractionCount"] = stats.distraction_count;
  j["delayGatesShown"] = stats.delay_gates_shown;
  j["delayGatesReturned"] = stats.delay_gates_returned;
  j["blocksShown"] = stats.blocks_shown;
  j["extensionsSurvived"] = stats.extensions_survived;
  j["totalPenalties"] = stats.total_penalties;
  j["totalBonuses"] = stats.total_bonuses;
  j["completed"] = stats.completed;
  j["quitEarly"] = stats.quit_early;
}

void to_json(Json& j, const BadgeEvaluationResult& result) {
  j = Json::object();
  // The vectors are converted element by element through the `to_json` overloads above, and an
  // empty one becomes an empty array.
  j["unlocked"] = result.unlocked;
  j["progressUpdates"] = result.progress_updates;
  j["streakUpdates"] = result.streak_updates;
}

// Members are read in this order, so with several bad ones the error names the first. Those read
// before a throw have already been written to `stats`, so a caller must not use it after a
// failure. Unknown members are ignored.
void from_json(const Json& j, SessionStatsForBadges& stats) {
  if (!j.is_object()) throw std::invalid_argument(std::string("expected an object, got ") + j.type_name());
  stats.session_id = text(j, "sessionId");
  stats.mode = text(j, "mode");
  stats.duration_minutes = count(j, "durationMinutes");
  // Alone among the integers this one may be negative, hence `int32` and not `count`.
  stats.final_bandwidth = int32(j, "finalBandwidth");
  stats.distraction_count = count(j, "distractionCount");
  stats.delay_gates_shown = count(j, "delayGatesShown");
  stats.delay_gates_returned = count(j, "delayGatesReturned");
  stats.blocks_shown = count(j, "blocksShown");
  stats.extensions_survived = count(j, "extensionsSurvived");
  stats.total_penalties = number(j, "totalPenalties");
  stats.total_bonuses = number(j, "totalBonuses");
  stats.completed = boolean(j, "completed");
  stats.quit_early = boolean(j, "quitEarly");
}

}  // namespace quorvin::badges
