/*
 * Exercises the reuse of prepared statements by a SQLite connection, against a fresh database in
 * each test. A statement is taken with prepare, stepped, and given back when its object goes out
 * of scope, so the inner blocks mark the moment of return. What the connection still holds is then
 * read from SQLite itself through the raw handle, by walking its statement list, rather than from
 * any counter of the Database class. The tests cover leftover bindings, unfinished reads, schema
 * changes, failed steps, lifetime, the limit and simultaneous use.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "storage/database.h"
#include "testing/test_support.h"

namespace quorvin::storage {
namespace {

// Statements the connection holds that are part-way through a run.
int busy_statements(Database& db) {
  int busy = 0;
  for (sqlite3_stmt* s = sqlite3_next_stmt(db.handle(), nullptr); s != nullptr; s = sqlite3_next_stmt(db.handle(), s)) {
    if (sqlite3_stmt_busy(s) != 0) ++busy;
  }
  return busy;
}

// Counts idle statements as well as ones in use, so with no Statement object alive the result is
// the number the cache keeps.
int prepared_statements(Database& db) {
  int count = 0;
  for (sqlite3_stmt* s = sqlite3_next_stmt(db.handle(), nullptr); s != nullptr; s = sqlite3_next_stmt(db.handle(), s)) {
    ++count;
  }
  return count;
}

// A failed prepare, a failed step and an empty result all come back as nullopt. The statement is a
// local, so it has already been returned to the connection when the caller looks at the counts.
std::optional<std::string> first_text(Database& db, const std::string& sql) {
  auto stmt = db.prepare(sql);
  if (!stmt) return std::nullopt;
  auto row = stmt->step();
  if (!row || !*row) return std::nullopt;
  return stmt->optional_text(0);
}

TEST(DatabaseStatements, AKeptStatementComesBackWithoutTheLastUsesBindings) {
  // Declared before the database so that it is destroyed after it, once the connection object is
  // gone.
  testing::TempDir dir;
  Database db = testing::open_test_database(dir.path());
  {
    auto stmt = db.prepare("SELECT ?1, ?2");
    ASSERT_TRUE(stmt);
    stmt->bind(1, "one").bind(2, "two");
    ASSERT_TRUE(stmt->step().value());
    EXPECT_EQ(stmt->text(1), "two");
  }
  auto again = db.prepare("SELECT ?1, ?2");
  ASSERT_TRUE(again);
  // Only the first parameter is bound this time. sqlite3_reset leaves bindings in place, so
  // without a separate clearing the second would still read "two"; an unbound parameter reads as
  // NULL.
  again->bind(1, "uno");
  ASSERT_TRUE(again->step().value());
  EXPECT_EQ(again->text(0), "uno");
  EXPECT_TRUE(again->is_null(1)) << "the second parameter kept the last use's value";
}

// A SELECT given up after its first row would otherwise keep its read
// transaction open in the cache, pinning the log so that no checkpoint could
// ever reset it.
TEST(DatabaseStatements, AStatementGivenUpMidRunHoldsNoTransactionOnceReturned) {
  testing::TempDir dir;
  Database db = testing::open_test_database(dir.path());
  ASSERT_TRUE(db.exec("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1), (2), (3);"));
  {
    auto stmt = db.prepare("SELECT v FROM t ORDER BY v");
    ASSERT_TRUE(stmt);
    ASSERT_TRUE(stmt->step().value());
    // One of three rows has been read, so the statement has neither finished nor been reset, which
    // is what SQLite calls busy.
    EXPECT_EQ(busy_statements(db), 1);
  }
  EXPECT_EQ(busy_statements(db), 0);
  EXPECT_EQ(sqlite3_get_autocommit(db.handle()), 1);
  auto rows = db.prepare("SELECT count(*) FROM t");
  ASSERT_TRUE(rows && rows->step().value());
  EXPECT_EQ(rows->int64(0), 3);
}

// The SQL text stays the same while the meaning of its star changes from one column to two, so a
// result shape remembered from the first run would be wrong.
TEST(DatabaseStatements, AKeptStatementFollowsATableThatWasDroppedAndMadeAgain) {
  testing::TempDir dir;
  Database db = testing::open_test_database(dir.path());
  ASSERT_TRUE(db.exec("CREATE TABLE t (a TEXT); INSERT INTO t VALUES ('old');"));
  EXPECT_EQ(first_text(db, "SELECT * FROM t"), "old");
  ASSERT_TRUE(db.exec("DROP TABLE t; CREATE TABLE t (n INTEGER, a TEXT); INSERT INTO t VALUES (7, 'new');"));
  auto stmt = db.prepare("SELECT * FROM t");
  ASSERT_TRUE(stmt && stmt->step().value());
  // Checked after the step, because SQLite recompiles a statement against a changed schema when it
  // is stepped.
  EXPECT_EQ(sqlite3_column_count(stmt->handle()), 2);
  EXPECT_EQ(stmt->int64(0), 7);
  EXPECT_EQ(stmt->text(1), "new");
}

TEST(DatabaseStatements, AFailedStepLeavesTheKeptStatementUsable) {
  testing::TempDir dir;
  Database db = testing::open_test_database(dir.path());
  ASSERT_TRUE(db.exec("CREATE TABLE t (k TEXT PRIMARY KEY);"));
  // Each call prepares the same text and gives the statement back on return, so the call after a
  // failure works with whatever state that failure left.
  auto insert = [&db](const char* key) {
    auto stmt = db.prepare("INSERT INTO t (k) VALUES (?1)");
    if (!stmt) return false;
    stmt->bind(1, key);
    return stmt->run().has_value();
  };
  ASSERT_TRUE(insert("a"));
  EXPECT_FALSE(insert("a"));
  EXPECT_TRUE(insert("b"));
  auto count = db.prepare("SELECT count(*) FROM t");
  ASSERT_TRUE(count && count->step().value());
  // Only "a" and "b" are stored; the repeated "a" broke the primary key and added nothing.
  EXPECT_EQ(count->int64(0), 2);
}

TEST(DatabaseStatements, AStatementThatOutlivesItsDatabaseStillRunsAndFinalizes) {
  testing::TempDir dir;
  std::optional<Statement> kept;
  {
    Database db = testing::open_test_database(dir.path());
    ASSERT_TRUE(db.exec("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (5);"));
    auto stmt = db.prepare("SELECT v FROM t");
    ASSERT_TRUE(stmt);
    // Moving the statement out of the block lets it survive the Database, which is destroyed at
    // the closing brace.
    kept.emplace(std::move(*stmt));
  }
  // The connection stays open for it until it goes (sqlite3_close_v2).
  ASSERT_TRUE(kept->step().value());
  EXPECT_EQ(kept->int64(0), 5);
  kept.reset();
}

TEST(DatabaseStatements, TheLimitBoundsWhatIsKept) {
  testing::TempDir dir;
  Database db = testing::open_test_database(dir.path());
  db.set_statement_cache_limit(0);  // lets go of what opening the store prepared
  EXPECT_EQ(prepared_statements(db), 0);
  db.set_statement_cache_limit(2);
  // Three different texts are each prepared, run and returned, one more than the limit of 2, so
  // one of them has to be let go.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(first_text(db, "SELECT 'x" + std::to_string(i) + "'"));
  EXPECT_EQ(prepared_statements(db), 2);
  {
    auto reused = db.prepare("SELECT 'x0'");
    ASSERT_TRUE(reused);
    EXPECT_EQ(prepared_statements(db), 2) << "a kept text was prepared again";
  }
  // Lowering the limit takes effect at once on statements already kept, without waiting for the
  // next one to be returned.
  db.set_statement_cache_limit(1);
  EXPECT_EQ(prepared_statements(db), 1);
  db.set_statement_cache_limit(0);
  ASSERT_TRUE(first_text(db, "SELECT 'y'"));
  EXPECT_EQ(prepared_statements(db), 0) << "a statement was kept with the cache turned off";
}

TEST(DatabaseStatements, TheSameTextPreparedTwiceAtOnceGivesTwoStatements) {
  testing::TempDir dir;
  Database db = testing::open_test_database(dir.path());
  ASSERT_TRUE(db.exec("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1), (2);"));
  auto outer = db.prepare("SELECT v FROM t ORDER BY v");
  ASSERT_TRUE(outer && outer->step().value());
  // The outer statement is still on its first row here, so handing it out again would reset the
  // outer loop's position. With separate handles the outer moves on to 2 while the inner stays on
  // 1.
  auto inner = db.prepare("SELECT v FROM t ORDER BY v");
  ASSERT_TRUE(inner && inner->step().value());
  EXPECT_NE(outer->handle(), inner->handle());
  ASSERT_TRUE(outer->step().value());
  EXPECT_EQ(outer->int64(0), 2);
  EXPECT_EQ(inner->int64(0), 1);
}

}  // namespace
}  // namespace quorvin::storage
