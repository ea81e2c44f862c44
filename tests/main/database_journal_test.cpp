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

fs::path log_file(const TempDir& dir) { return dir.path() / (std::string(kDatabaseFile) + "-wal"); }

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

  ASSERT_TRUE(fs::exists(log_file(dir)));
  EXPECT_GT(fs::file_size(log_file(dir)), 0u);

  auto db = open_app_database(dir.path());
  ASSERT_TRUE(db) << db.error();
  auto stored = storage::get_session(*db, "acknowledged");
  ASSERT_TRUE(stored) << stored.error();
  ASSERT_TRUE(stored->has_value());
  EXPECT_EQ(**stored, session("acknowledged"));
}

// The log outlives a clean close, and the next run writes over it from its
// start: a new file would be shorter after a few saves, and saves appended
// after the last run's frames would make it longer.
TEST(DatabaseJournal, TheLogIsKeptBetweenRunsAndWrittenOverInPlace) {
  TempDir dir;
  {
    auto db = open_app_database(dir.path());
    ASSERT_TRUE(db) << db.error();
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(storage::save_session(*db, session("first-run-" + std::to_string(i))));
  }
  ASSERT_TRUE(fs::exists(log_file(dir)));
  const auto kept_size = fs::file_size(log_file(dir));
  ASSERT_GT(kept_size, 0u);

  auto db = open_app_database(dir.path());
  ASSERT_TRUE(db) << db.error();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(storage::save_session(*db, session("next-run-" + std::to_string(i))));
  EXPECT_EQ(fs::file_size(log_file(dir)), kept_size);
  for (const char* id : {"first-run-0", "first-run-39", "next-run-4"}) {
    auto stored = storage::get_session(*db, id);
    ASSERT_TRUE(stored && stored->has_value()) << id;
  }
}

// One large write (an import, say) grows the log far beyond its usual size;
// the next start empties it rather than keep that on the disk.
TEST(DatabaseJournal, AnOversizedKeptLogIsEmptiedAtTheNextStart) {
  TempDir dir;
  {
    auto db = open_app_database(dir.path());
    ASSERT_TRUE(db) << db.error();
    ASSERT_TRUE(db->exec("CREATE TABLE scratch (data BLOB);"));
    ASSERT_TRUE(db->exec("BEGIN;"));
    const int rows = static_cast<int>(storage::kKeptLogLimitBytes / 4096) + 256;
    ASSERT_TRUE(db->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                         std::to_string(rows) + ") INSERT INTO scratch SELECT zeroblob(4000) FROM n;"));
    ASSERT_TRUE(db->exec("COMMIT;"));
  }
  ASSERT_GT(fs::file_size(log_file(dir)), storage::kKeptLogLimitBytes);

  auto db = open_app_database(dir.path());
  ASSERT_TRUE(db) << db.error();
  EXPECT_EQ(fs::file_size(log_file(dir)), 0u);
  auto count = db->prepare("SELECT COUNT(*) FROM scratch;");
  ASSERT_TRUE(count);
  auto row = count->step();
  ASSERT_TRUE(row && *row);
  EXPECT_GT(count->int64(0), 4000);
}

}  // namespace
}  // namespace quorvin
