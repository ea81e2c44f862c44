#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "badges/badge_records.h"
#include "bridge/result.h"
#include "storage/database.h"
#include "support/clock.h"

// Storage operations on the badge tables. Every one runs on a connection the
// caller holds under the database lock, without a transaction of its own; a
// failure answers the database's text (prefixed where the operation names one).
namespace quorvin::badges {

template <class T>
using Expected = tl::expected<T, std::string>;

// Milliseconds since the Unix epoch, as every badge record stores time.
std::int64_t now_millis(const Clock& clock);
// Today's local date as "YYYY-MM-DD".
std::string today(const Clock& clock);

// INSERT OR IGNORE: a badge id that is already stored keeps its first row and
// the save still succeeds. An empty `id` gets a fresh UUID for the row.
Status save_user_badge(storage::Database& db, const UserBadge& badge);
Expected<bool> is_badge_unlocked(storage::Database& db, std::string_view badge_id);
// Newest unlock first. A negative limit means no limit.
Expected<std::vector<UserBadge>> all_user_badges(storage::Database& db);
Expected<std::vector<UserBadge>> recent_user_badges(storage::Database& db, std::int32_t limit);
Expected<std::int64_t> badge_count(storage::Database& db);

// Reads the row of a streak type, creating it with zero counts when missing.
Expected<Streak> get_or_create_streak(storage::Database& db, const Clock& clock, std::string_view type);
Expected<std::vector<Streak>> all_streaks(storage::Database& db);
// Matches the row by its type, not its id.
Status update_streak(storage::Database& db, const Streak& streak);

// Reads a progress row, creating it with the given target when missing; an
// existing row keeps its stored target.
Expected<BadgeProgress> get_or_create_progress(storage::Database& db, const Clock& clock,
                                               std::string_view badge_id, std::int32_t target);

// A key never written reads 0. The stored sum is a 64-bit SQLite integer;
// read back it saturates at the 32-bit bounds instead of wrapping.
Expected<std::int32_t> get_lifetime_stat(storage::Database& db, std::string_view key);
Status increment_lifetime_stat(storage::Database& db, const Clock& clock, std::string_view key,
                               std::int32_t amount);
Status set_lifetime_stat_if_greater(storage::Database& db, const Clock& clock, std::string_view key,
                                    std::int32_t value);

// Clamps a stored 64-bit integer into the 32-bit range the records carry.
std::int32_t saturate_int32(std::int64_t value);

}  // namespace quorvin::badges
