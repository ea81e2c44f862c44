/*
 * Creates the tables and indexes the badge code stores its data in, by running one SQL script.
 * Each statement in it says IF NOT EXISTS, so a table already in the file is left as it is:
 * changing a column in the script does not alter existing databases. The store's SQL depends on
 * the keys declared here: INSERT OR IGNORE on user_badges relies on a unique badge_id, and the
 * lifetime_stats upserts need `key` as their conflict target.
 */
#include "badges/badge_schema.h"

namespace quorvin::badges {

namespace {

// Kept byte for byte as first shipped: it runs on every start and through the
// init_badges command, so it must stay idempotent on existing files.
constexpr const char* kBadgeSchema = R"sql(
        -- User's unlocked badges
        CREATE TABLE IF NOT EXISTS user_badges (
            id TEXT PRIMARY KEY,
            badge_id TEXT NOT NULL UNIQUE,
            unlocked_at INTEGER NOT NULL,
            session_id TEXT,
            metadata TEXT
        );
        
        CREATE INDEX IF NOT EXISTS idx_user_badges_badge_id ON user_badges(badge_id);
        CREATE INDEX IF NOT EXISTS idx_user_badges_unlocked_at ON user_badges(unlocked_at);
        
        -- Streak tracking
        CREATE TABLE IF NOT EXISTS streaks (
            id TEXT PRIMARY KEY,
            streak_type TEXT NOT NULL UNIQUE,
            current_count INTEGER DEFAULT 0,
            longest_count INTEGER DEFAULT 0,
            last_activity_date TEXT,
            started_at INTEGER,
            updated_at INTEGER NOT NULL
        );
        
        CREATE INDEX IF NOT EXISTS idx_streaks_type ON streaks(streak_type);
        
        -- Badge progress for progressive badges
        CREATE TABLE IF NOT EXISTS badge_progress (
            badge_id TEXT PRIMARY KEY,
            current_value INTEGER DEFAULT 0,
            target_value INTEGER NOT NULL,
            updated_at INTEGER NOT NULL
        );
        
        -- Lifetime stats for badge evaluation
        CREATE TABLE IF NOT EXISTS lifetime_stats (
            key TEXT PRIMARY KEY,
            value INTEGER DEFAULT 0,
            updated_at INTEGER NOT NULL
        );
)sql";

}  // namespace

// Must have succeeded before the badge store is used, since its statements name these tables.
Status init_badge_tables(storage::Database& db) {
  if (auto done = db.exec(kBadgeSchema); !done) return fail("Failed to create badge tables: " + done.error());
  return {};
}

}  // namespace quorvin::badges
