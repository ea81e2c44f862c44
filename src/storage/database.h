#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "bridge/result.h"

namespace quorvin::storage {

class Database;

// Statements of one connection kept prepared between uses, by their text.
// Heap-held and shared with the statements taken from it, so that a statement
// that outlives its Database finalizes itself instead of returning here.
struct StatementCache {
  std::unordered_map<std::string, sqlite3_stmt*> idle;
  std::size_t limit = 0;
};

// One prepared statement. Parameters are numbered from 1 (?1, ?2, ...);
// columns from 0. Errors carry SQLite's message for the connection.
class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bind(int index, double value);
  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, std::nullptr_t);
  template <class T>
  Statement& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind(index, nullptr);
  }

  // Advances to the next row: true when a row is available, false when done.
  tl::expected<bool, std::string> step();
  // Runs a statement that returns no rows to completion.
  Status run();
  void reset();

  bool is_null(int column) const;
  std::int64_t int64(int column) const;
  double real(int column) const;
  std::string text(int column) const;
  std::optional<std::string> optional_text(int column) const;
  std::optional<std::int64_t> optional_int64(int column) const;
  std::optional<double> optional_real(int column) const;

  sqlite3_stmt* handle() const { return stmt_; }

 private:
  friend class Database;
  Statement(sqlite3* db, sqlite3_stmt* stmt, std::weak_ptr<StatementCache> cache, std::string sql)
      : db_(db), stmt_(stmt), cache_(std::move(cache)), sql_(std::move(sql)) {}
  // Gives the statement back to its connection's cache, reset and unbound,
  // or finalizes it when there is no room or no connection.
  void release();
  sqlite3* db_;
  sqlite3_stmt* stmt_;
  std::weak_ptr<StatementCache> cache_;
  std::string sql_;
  // The first bind failure is remembered and reported by step(), so call
  // chains stay readable without losing the error.
  int bind_error_ = SQLITE_OK;
};

// The one connection. Movable, not copyable; closed on destruction.
class Database {
 public:
  // Opens read-write, creating the file if absent, with URI names, no SQLite
  // connection mutex (the program's own lock serialises access), extended
  // result codes and a 5000 ms busy timeout. The error is SQLite's text.
  static tl::expected<Database, std::string> open(const std::filesystem::path& file);
  // Opens an existing file for reading only, as unchanging: for a data
  // directory on a read-only file system, where SQLite could not create the
  // write-ahead log's shared-memory file. Every write then fails.
  static tl::expected<Database, std::string> open_read_only(const std::filesystem::path& file);

  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // Runs one or more statements separated by semicolons.
  Status exec(std::string_view sql);
  // Prepares the first statement of `sql`. A text prepared before on this
  // connection is taken from the cache, reset and unbound, instead of being
  // parsed and planned again: the store's statements are a fixed set, and a
  // session's badge evaluation alone runs some hundred of them.
  tl::expected<Statement, std::string> prepare(std::string_view sql);
  // How many distinct statements are kept prepared (kStatementCacheLimit by
  // default); 0 prepares every statement afresh. Lowering it finalizes the
  // statements kept beyond the new limit.
  void set_statement_cache_limit(std::size_t limit);

  std::string last_error() const;
  std::int64_t changes() const;
  // Transactions committed on this connection since it was opened.
  std::int64_t commits() const;
  bool read_only() const;
  sqlite3* handle() const { return db_; }

  // What the commit hook keeps; defined with the hook.
  struct Watch;

 private:
  Database(sqlite3* db, std::unique_ptr<Watch> watch);
  sqlite3* db_ = nullptr;
  // Heap-held so that the commit hook's pointer survives moves of the Database.
  std::unique_ptr<Watch> watch_;
  std::shared_ptr<StatementCache> cache_;
};

// The store prepares some fifty distinct statements; the archive's import one
// per table besides. Beyond this many, statements are finalized after use.
inline constexpr std::size_t kStatementCacheLimit = 128;

// SQLite's message for a failed call on `db`, made plain for the faults a
// person can act on: the operating system's reason for a failed read or write
// (a full disk, a read-only file system), and a database file that was
// deleted or moved away while the connection was open.
std::string failure_text(sqlite3* db);

// Switches the connection to a write-ahead log with a sync on every commit:
// a commit then costs one fdatasync of the log instead of the rollback
// journal's several, and stays as durable. An existing file converts on its
// first open. Where WAL cannot work (a file system without shared memory)
// SQLite keeps the rollback journal; that is logged and is not an error.
// The log file is kept between runs, so that commits write over it in place
// rather than lengthen a new file after every start.
// Returns whether the log is in use; fails only if the sync level cannot be set.
tl::expected<bool, std::string> use_durable_wal(Database& db);

// Above this size a log kept from the last run is emptied at start-up rather
// than written over (SQLite's own checkpoints keep it near 4 MB).
inline constexpr std::uintmax_t kKeptLogLimitBytes = 16u * 1024 * 1024;

}  // namespace quorvin::storage
