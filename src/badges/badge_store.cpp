/*
 * Reads and writes unlocked badges, streaks, progress rows and lifetime stats with prepared SQL
 * statements. An operation prepares its statement, binds values by position, then steps or runs
 * it, and the first error ends it. Rows are turned into records by column index, so the readers
 * depend on the order of the SELECT lists. The get_or_create functions read first and insert a
 * zero row only when none is found. A lifetime stat is changed inside a single SQL statement, not
 * by a read followed by a write.
 */
#include "badges/badge_store.h"

#include <limits>

#include "support/uuid.h"

namespace quorvin::badges {

namespace {

// A second row with the same badge_id breaks the UNIQUE rule on that column, and OR IGNORE drops
// it without an error.
constexpr const char* kSaveBadge =
    "INSERT OR IGNORE INTO user_badges (id, badge_id, unlocked_at, session_id, metadata)\n"
    "         VALUES (?1, ?2, ?3, ?4, ?5)";
constexpr const char* kIsUnlocked = "SELECT COUNT(*) FROM user_badges WHERE badge_id = ?1";
constexpr const char* kBadgeCount = "SELECT COUNT(*) FROM user_badges";
constexpr const char* kAllBadges =
    "SELECT id, badge_id, unlocked_at, session_id, metadata \n"
    "         FROM user_badges \n"
    "         ORDER BY unlocked_at DESC";
constexpr const char* kRecentBadges =
    "SELECT id, badge_id, unlocked_at, session_id, metadata \n"
    "         FROM user_badges \n"
    "         ORDER BY unlocked_at DESC\n"
    "         LIMIT ?1";

constexpr const char* kSelectStreak =
    "SELECT id, streak_type, current_count, longest_count, last_activity_date, started_at, updated_at\n"
    "         FROM streaks WHERE streak_type = ?1";
// Without ORDER BY the row order is unspecified, so callers must not rely on it.
constexpr const char* kAllStreaks =
    "SELECT id, streak_type, current_count, longest_count, last_activity_date, started_at, updated_at\n"
    "         FROM streaks";
// last_activity_date and started_at are left out and stay NULL, which the streak rules take as a
// run that has not begun.
constexpr const char* kInsertStreak =
    "INSERT INTO streaks (id, streak_type, current_count, longest_count, updated_at)\n"
    "                 VALUES (?1, ?2, 0, 0, ?3)";
constexpr const char* kUpdateStreak =
    "UPDATE streaks SET \n"
    "            current_count = ?1,\n"
    "            longest_count = ?2,\n"
    "            last_activity_date = ?3,\n"
    "            started_at = ?4,\n"
    "            updated_at = ?5\n"
    "         WHERE streak_type = ?6";

constexpr const char* kSelectProgress =
    "SELECT badge_id, current_value, target_value, updated_at\n"
    "         FROM badge_progress WHERE badge_id = ?1";
constexpr const char* kInsertProgress =
    "INSERT INTO badge_progress (badge_id, current_value, target_value, updated_at)\n"
    "                 VALUES (?1, 0, ?2, ?3)";

constexpr const char* kGetStat = "SELECT value FROM lifetime_stats WHERE key = ?1";
// In the update part the bare `value` is the stored one: with 40 stored an amount of 5 gives 45,
// and with no row the insert stores 5.
constexpr const char* kIncrementStat =
    "INSERT INTO lifetime_stats (key, value, updated_at)\n"
    "         VALUES (?1, ?2, ?3)\n"
    "         ON CONFLICT(key) DO UPDATE SET\n"
    "            value = value + ?2,\n"
    "            updated_at = ?3";
// MAX with two arguments is SQLite's scalar form: 30 stored and 25 offered leaves 30. updated_at
// moves even when the value does not.
constexpr const char* kStatIfGreater =
    "INSERT INTO lifetime_stats (key, value, updated_at)\n"
    "         VALUES (?1, ?2, ?3)\n"
    "         ON CONFLICT(key) DO UPDATE SET\n"
    "            value = MAX(value, ?2),\n"
    "            updated_at = ?3";

// The indexes follow the column order shared by kAllBadges and kRecentBadges; change all three
// together.
UserBadge read_badge(const storage::Statement& row) {
  UserBadge badge;
  badge.id = row.text(0);
  badge.badge_id = row.text(1);
  badge.unlocked_at = row.int64(2);
  badge.session_id = row.optional_text(3);
  badge.metadata = row.optional_text(4);
  return badge;
}

Streak read_streak(const storage::Statement& row) {
  Streak streak;
  streak.id = row.text(0);
  streak.streak_type = row.text(1);
  // SQLite integers hold 64 bits and the record 32, so a larger stored count is clamped instead of
  // wrapped.
  streak.current_count = saturate_int32(row.int64(2));
  streak.longest_count = saturate_int32(row.int64(3));
  streak.last_activity_date = row.optional_text(4);
  streak.started_at = row.optional_int64(5);
  streak.updated_at = row.int64(6);
  return streak;
}

// Expects a statement whose parameters are already bound. A step answering false marks the end of
// the rows; an error midway discards the rows gathered so far.
Expected<std::vector<UserBadge>> read_badges(storage::Statement& statement) {
  std::vector<UserBadge> out;
  for (;;) {
    auto row = statement.step();
    if (!row) return fail(row.error());
    if (!*row) return out;
    out.push_back(read_badge(statement));
  }
}

Expected<std::int64_t> single_count(storage::Database& db, const char* sql, std::string_view key) {
  auto statement = db.prepare(sql);
  if (!statement) return fail(statement.error());
  // An empty key means the SQL has no parameter, as with kBadgeCount, so nothing is bound.
  if (!key.empty()) statement->bind(1, key);
  auto row = statement->step();
  if (!row) return fail(row.error());
  return *row ? statement->int64(0) : 0;
}

// Serves both stat upserts, which therefore must keep the same parameters: ?1 key, ?2 value, ?3
// time.
Status write_stat(storage::Database& db, const char* sql, const Clock& clock, std::string_view key,
                  std::int32_t value) {
  auto statement = db.prepare(sql);
  if (!statement) return fail(statement.error());
  statement->bind(1, key).bind(2, value).bind(3, now_millis(clock));
  return statement->run();
}

}  // namespace

std::int64_t now_millis(const Clock& clock) { return clock.now_ms(); }

// Uses local time, so the date changes at local midnight, whereas `now_millis` counts from the
// epoch.
std::string today(const Clock& clock) { return format_date(clock.local_now()); }

// 3000000000 becomes 2147483647; the cast is reached only by values that fit.
std::int32_t saturate_int32(std::int64_t value) {
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

Status save_user_badge(storage::Database& db, const UserBadge& badge) {
  auto statement = db.prepare(kSaveBadge);
  if (!statement) return fail("Failed to save badge: " + statement.error());
  // `badge` is const, so a caller that leaves the id empty does not learn the generated one from
  // this call.
  statement->bind(1, badge.id.empty() ? new_uuid() : badge.id)
      .bind(2, badge.badge_id)
      .bind(3, badge.unlocked_at)
      .bind(4, badge.session_id)
      .bind(5, badge.metadata);
  if (auto done = statement->run(); !done) return fail("Failed to save badge: " + done.error());
  return {};
}

// badge_id is UNIQUE, so the count is 0 or 1.
Expected<bool> is_badge_unlocked(storage::Database& db, std::string_view badge_id) {
  auto statement = db.prepare(kIsUnlocked);
  if (!statement) return fail(statement.error());
  statement->bind(1, badge_id);
  auto row = statement->step();
  if (!row) return fail(row.error());
  return *row && statement->int64(0) >= 1;
}

Expected<std::vector<UserBadge>> all_user_badges(storage::Database& db) {
  auto statement = db.prepare(kAllBadges);
  if (!statement) return fail(statement.error());
  return read_badges(*statement);
}

Expected<std::vector<UserBadge>> recent_user_badges(storage::Database& db, std::int32_t limit) {
  auto statement = db.prepare(kRecentBadges);
  if (!statement) return fail(statement.error());
  statement->bind(1, limit);
  return read_badges(*statement);
}

Expected<std::int64_t> badge_count(storage::Database& db) { return single_count(db, kBadgeCount, {}); }

Expected<Streak> get_or_create_streak(storage::Database& db, const Clock& clock, std::string_view type) {
  {
    // This statement lives only inside the braces, so it is destroyed before the INSERT below is
    // prepared.
    auto statement = db.prepare(kSelectStreak);
    if (!statement) return fail(statement.error());
    statement->bind(1, type);
    auto row = statement->step();
    if (!row) return fail(row.error());
    if (*row) return read_streak(*statement);
  }
  // The record is built to match the inserted row, with counts of 0 and no activity date or start,
  // and is returned without reading the row back.
  Streak created;
  created.id = new_uuid();
  created.streak_type = std::string(type);
  created.updated_at = now_millis(clock);
  auto insert = db.prepare(kInsertStreak);
  if (!insert) return fail(insert.error());
  insert->bind(1, created.id).bind(2, created.streak_type).bind(3, created.updated_at);
  if (auto done = insert->run(); !done) return fail(done.error());
  return created;
}

Expected<std::vector<Streak>> all_streaks(storage::Database& db) {
  auto statement = db.prepare(kAllStreaks);
  if (!statement) return fail(statement.error());
  std::vector<Streak> out;
  for (;;) {
    auto row = statement->step();
    if (!row) return fail(row.error());
    if (!*row) return out;
    out.push_back(read_streak(*statement));
  }
}

// Only updates, never inserts: the row must exist already, which the streak rules ensure through
// `get_or_create_streak`.
Status update_streak(storage::Database& db, const Streak& streak) {
  auto statement = db.prepare(kUpdateStreak);
  if (!statement) return fail("Failed to update streak: " + statement.error());
  statement->bind(1, streak.current_count)
      .bind(2, streak.longest_count)
      .bind(3, streak.last_activity_date)
      .bind(4, streak.started_at)
      .bind(5, streak.updated_at)
      .bind(6, streak.streak_type);
  if (auto done = statement->run(); !done) return fail("Failed to update streak: " + done.error());
  return {};
}

Expected<BadgeProgress> get_or_create_progress(storage::Database& db, const Clock& clock,
                                               std::string_view badge_id, std::int32_t target) {
  {
    auto statement = db.prepare(kSelectProgress);
    if (!statement) return fail(statement.error());
    statement->bind(1, badge_id);
    auto row = statement->step();
    if (!row) return fail(row.error());
    if (*row) {
      // `target` has no effect here: a row stored with target 10 still answers 10 when the call
      // passes 25.
      return BadgeProgress{statement->text(0), saturate_int32(statement->int64(1)),
                           saturate_int32(statement->int64(2)), statement->int64(3)};
    }
  }
  BadgeProgress created{std::string(badge_id), 0, target, now_millis(clock)};
  auto insert = db.prepare(kInsertProgress);
  if (!insert) return fail(insert.error());
  insert->bind(1, created.badge_id).bind(2, created.target_value).bind(3, created.updated_at);
  if (auto done = insert->run(); !done) return fail(done.error());
  return created;
}

Expected<std::int32_t> get_lifetime_stat(storage::Database& db, std::string_view key) {
  auto statement = db.prepare(kGetStat);
  if (!statement) return fail(statement.error());
  statement->bind(1, key);
  auto row = statement->step();
  if (!row) return fail(row.error());
  return *row ? saturate_int32(statement->int64(0)) : 0;
}

Status increment_lifetime_stat(storage::Database& db, const Clock& clock, std::string_view key,
                               std::int32_t amount) {
  return write_stat(db, kIncrementStat, clock, key, amount);
}

Status set_lifetime_stat_if_greater(storage::Database& db, const Clock& clock, std::string_view key,
                                    std::int32_t value) {
  return write_stat(db, kStatIfGreater, clock, key, value);
}

}  // namespace quorvin::badges
