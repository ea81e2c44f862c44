/*
 * Checks how session records are written to and read back from the sessions table. One test saves
 * the same id twice and expects an update in place, with the full record read back equal. The
 * other bypasses save_session and inserts rows by raw SQL, since it needs column values that a
 * typed record could not carry, then expects the read to fail with an exact message.
 */
#include "storage/session_store.h"

#include <gtest/gtest.h>

#include "testing/test_support.h"

namespace quorvin::storage {
namespace {

// Records built here differ only in id and intention, so two of them with the same id show whether
// a second save replaced the content. The single block spans the whole 25 planned minutes.
models::SessionRecord session(const std::string& id, const std::string& intention) {
  models::SessionRecord s;
  s.session_id = id;
  s.started_at = "2025-03-01T09:00:00.000Z";
  s.planned_duration_minutes = 25;
  s.intention = intention;
  s.timeline_blocks = {{0, 25, models::TimelineState::Flow}};
  return s;
}

std::int64_t rowid_of(Database& db, const std::string& id) {
  auto stmt = db.prepare("SELECT rowid FROM sessions WHERE id = ?1");
  EXPECT_TRUE(stmt.has_value());
  stmt->bind(1, id);
  EXPECT_TRUE(stmt->step().value());
  return stmt->int64(0);
}

TEST(SessionStore, SavingAgainKeepsTheSameRow) {
  testing::TempDir dir;
  Database db = testing::open_test_database(dir.path());
  ASSERT_TRUE(save_session(db, session("other", "x")));
  ASSERT_TRUE(save_session(db, session("s1", "first")));
  const std::int64_t before = rowid_of(db, "s1");
  ASSERT_TRUE(save_session(db, session("s1", "second")));
  // A delete-and-insert would have moved the row to a new rowid.
  EXPECT_EQ(rowid_of(db, "s1"), before);
  auto stored = get_session(db, "s1");
  ASSERT_TRUE(stored && stored->has_value());
  // The outer layer is the success of the read and the inner one whether the id was found, hence
  // the double dereference.
  EXPECT_EQ(**stored, session("s1", "second"));
}

TEST(SessionStore, UnreadableColumnsNameTheColumn) {
  testing::TempDir dir;
  Database db = testing::open_test_database(dir.path());
  struct Case {
    const char* sql;
    const char* error;
  };
  // The messages are compared in full, so column order matters: each index is the column's
  // zero-based place in the row read. 4294967296 is 2 to the 32nd, which SQLite stores without
  // trouble but which would turn into 0 if cut to 32 bits.
  const Case cases[] = {
      {"INSERT INTO sessions (id, started_at, planned_duration_minutes, mode, longest_streak_minutes) "
       "VALUES ('a', 't', 1, 'Zen', NULL)",
       "Failed to read session row: column longest_streak_minutes (index 9) holds NULL, expected an integer"},
      {"INSERT INTO sessions (id, started_at, planned_duration_minutes, mode) VALUES ('a', 't', 4294967296, 'Zen')",
       "Failed to read session row: column planned_duration_minutes (index 3) holds 4294967296, out of 32-bit range"},
      {"INSERT INTO sessions (id, started_at, planned_duration_minutes, mode, intention) "
       "VALUES ('a', 't', 1, 'Zen', x'00ff')",
       "Failed to read session row: column intention (index 6) holds a blob, expected text"},
  };
  for (const auto& c : cases) {
    // Clears the previous case's bad row, which would otherwise still be there to fail the read.
    ASSERT_TRUE(db.exec("DELETE FROM sessions"));
    ASSERT_TRUE(db.exec(c.sql)) << c.sql;
    auto all = get_all_sessions(db, std::nullopt, std::nullopt);
    ASSERT_FALSE(all.has_value()) << c.sql;
    EXPECT_EQ(all.error(), c.error);
  }
}

}  // namespace
}  // namespace quorvin::storage
