#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "main/core.h"
#include "storage/migrations.h"
#include "storage/session_store.h"
#include "testing/test_support.h"

namespace quorvin {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::string pragma(storage::Database& db, const char* name) {
  auto stmt = db.prepare(std::string("PRAGMA ") + name + ";");
  EXPECT_TRUE(stmt.has_value()) << stmt.error();
  if (!stmt) return {};
  auto row = stmt->step();
  EXPECT_TRUE(row && *row) << name;
  return row && *row ? stmt->text(0) : std::string();
}

models::SessionRecord session(const std::string& id) {
  models::SessionRecord s;
  s.session_id = id;
  s.started_at = "2025-03-01T09:00:00.000Z";
  s.planned_duration_minutes = 25;
  s.intention = "write the report";
  s.timeline_blocks = {{0, 25, models::TimelineState::Flow}};
  return s;
}

TEST(DatabaseJournal, TheProgramsStoreUsesAWriteAheadLogSyncedOnEveryCommit) {
  TempDir dir;
  auto db = open_app_database(dir.path());
  ASSERT_TRUE(db) << db.error();
  EXPECT_EQ(pragma(*db, "journal_mode"), "wal");
  EXPECT_EQ(pragma(*db, "synchronous"), "2");  // FULL
}

TEST(DatabaseJournal, AnExistingRollbackJournalFileConvertsAndKeepsItsRows) {
  TempDir dir;
  {
    auto old = open_app_database(dir.path());
    ASSERT_TRUE(old) << old.error();
    ASSERT_TRUE(old->exec("PRAGMA journal_mode = DELETE;"));
    ASSERT_EQ(pragma(*old, "journal_mode"), "delete");
    ASSERT_TRUE(storage::save_session(*old, session("kept")));
  }
  auto db = open_app_database(dir.path());
  ASSERT_TRUE(db) << db.error();
  EXPECT_EQ(pragma(*db, "journal_mode"), "wal");
  auto stored = storage::get_session(*db, "kept");
  ASSERT_TRUE(stored && stored->has_value());
  EXPECT_EQ(**stored, session("kept"));
}

// The dot-file locking VFS offers no shared memory, like a file system
// where the log cannot work: the rollback journal stays, with a warning.
TEST(DatabaseJournal, KeepsTheRollbackJournalWhereTheLogCannotWork) {
  TempDir dir;
  const std::string uri = "file:" + (dir.path() / kDatabaseFile).string() + "?vfs=unix-dotfile";
  auto db = storage::Database::open(uri);
  ASSERT_TRUE(db) << db.error();
  ::testing::internal::CaptureStderr();
  auto wal = storage::use_durable_wal(*db);
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(wal) << wal.error();
  EXPECT_FALSE(*wal);
  EXPECT_EQ(pragma(*db, "journal_mode"), "delete");
  EXPECT_EQ(pragma(*db, "synchronous"), "2");
  EXPECT_NE(err.find("[Database] Warning: write-ahead log unavailable"), std::string::npos) << err;
  ASSERT_TRUE(storage::migrate(*db));
  EXPECT_TRUE(storage::save_session(*db, session("still-saved")));
}

// A process killed right after a save was acknowledged leaves the row only
// in the -wal file (nothing checkpointed, the connection never closed); the
// next open replays it.
TEST(DatabaseJournal, AnAcknowledgedSaveSurvivesKillNine) {
  TempDir dir;
  ASSERT_TRUE(open_app_database(dir.path()));  // the schema, before the child writes

  pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    auto db = open_app_database(dir.path());
    if (!db || !storage::save_session(*db, session("acknowledged"))) _exit(1);
    raise(SIGKILL);
    _exit(2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;

  const fs::path wal_file = dir.path() / (std::string(kDatabaseFile) + "-wal");
  ASSERT_TRUE(fs::exists(wal_file));
  EXPECT_GT(fs::file_size(wal_file), 0u);

  auto db = open_app_database(dir.path());
  ASSERT_TRUE(db) << db.error();
  auto stored = storage::get_session(*db, "acknowledged");
  ASSERT_TRUE(stored) << stored.error();
  ASSERT_TRUE(stored->has_value());
  EXPECT_EQ(**stored, session("acknowledged"));
}

}  // namespace
}  // namespace quorvin
