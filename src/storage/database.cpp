#include "storage/database.h"

#include <cstring>
#include <filesystem>
#include <iostream>
#include <utility>

namespace quorvin::storage {

struct Database::Watch {
  sqlite3* db = nullptr;
  std::int64_t commits = 0;
};

namespace {

// Runs before every commit. A file that was deleted or renamed since it was
// opened would take the commit into an inode that nothing will read again:
// the save would be acknowledged and then lost. Refusing turns the commit into
// a rollback, which failure_text() explains. The check is an fstat and a stat.
int before_commit(void* data) {
  auto* watch = static_cast<Database::Watch*>(data);
  int moved = 0;
  if (sqlite3_file_control(watch->db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved != 0) return 1;
  ++watch->commits;
  return 0;
}

std::string uri_path(const std::filesystem::path& file) {
  std::string out = "file:";
  for (char c : file.string()) {
    if (c == '%' || c == '?' || c == '#') {
      static const char kHex[] = "0123456789abcdef";
      out += '%';
      out += kHex[(static_cast<unsigned char>(c) >> 4) & 0xf];
      out += kHex[static_cast<unsigned char>(c) & 0xf];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string failure_text(sqlite3* db) {
  const int code = sqlite3_extended_errcode(db);
  if (code == SQLITE_CONSTRAINT_COMMITHOOK || code == SQLITE_READONLY_DBMOVED) {
    const char* name = sqlite3_db_filename(db, "main");
    return std::string("the database file ") + (name != nullptr ? name : "") +
           " was deleted or moved while Quorvin was running, so nothing was saved; put it back, or restart Quorvin "
           "to begin a new one";
  }
  std::string text = sqlite3_errmsg(db);
  switch (code & 0xff) {
    case SQLITE_READONLY:
      if (sqlite3_db_readonly(db, "main") == 1) return text + " (the data directory is read-only)";
      [[fallthrough]];
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
      if (int os_error = sqlite3_system_errno(db); os_error != 0) text += " (" + std::string(std::strerror(os_error)) + ")";
      break;
    default:
      break;
  }
  return text;
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_),
      stmt_(std::exchange(other.stmt_, nullptr)),
      cache_(std::move(other.cache_)),
      sql_(std::move(other.sql_)),
      bind_error_(other.bind_error_) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    release();
    db_ = other.db_;
    stmt_ = std::exchange(other.stmt_, nullptr);
    cache_ = std::move(other.cache_);
    sql_ = std::move(other.sql_);
    bind_error_ = other.bind_error_;
  }
  return *this;
}

Statement::~Statement() { release(); }

void Statement::release() {
  if (stmt_ == nullptr) return;
  std::shared_ptr<StatementCache> cache = cache_.lock();
  if (cache && cache->idle.size() < cache->limit) {
    // A reset statement holds no lock and no read transaction; a failed
    // step's error was reported already and is answered again by reset.
    reset();
    if (cache->idle.try_emplace(std::move(sql_), stmt_).second) {
      stmt_ = nullptr;
      return;
    }
  }
  sqlite3_finalize(std::exchange(stmt_, nullptr));
}

namespace {
void keep_first(int& slot, int rc) {
  if (slot == SQLITE_OK && rc != SQLITE_OK) slot = rc;
}
}  // namespace

Statement& Statement::bind(int index, std::int64_t value) {
  keep_first(bind_error_, sqlite3_bind_int64(stmt_, index, value));
  return *this;
}

Statement& Statement::bind(int index, double value) {
  keep_first(bind_error_, sqlite3_bind_double(stmt_, index, value));
  return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
  keep_first(bind_error_, sqlite3_bind_text64(stmt_, index, text.data(), text.size(),
                                              SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}

Statement& Statement::bind(int index, std::nullptr_t) {
  keep_first(bind_error_, sqlite3_bind_null(stmt_, index));
  return *this;
}

tl::expected<bool, std::string> Statement::step() {
  if (bind_error_ != SQLITE_OK) return fail(sqlite3_errstr(bind_error_));
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return fail(failure_text(db_));
}

Status Statement::run() {
  for (;;) {
    auto row = step();
    if (!row) return fail(row.error());
    if (!*row) return {};
  }
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  bind_error_ = SQLITE_OK;
}

bool Statement::is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::int64_t Statement::int64(int column) const { return sqlite3_column_int64(stmt_, column); }

double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }

std::string Statement::text(int column) const {
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (data == nullptr) return {};
  return std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::optional<std::string> Statement::optional_text(int column) const {
  if (is_null(column)) return std::nullopt;
  return text(column);
}

std::optional<std::int64_t> Statement::optional_int64(int column) const {
  if (is_null(column)) return std::nullopt;
  return int64(column);
}

std::optional<double> Statement::optional_real(int column) const {
  if (is_null(column)) return std::nullopt;
  return real(column);
}

namespace {

tl::expected<sqlite3*, std::string> open_connection(const std::string& name, int flags) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(name.c_str(), &db, flags | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return fail(message);
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 5000);
  return db;
}

}  // namespace

tl::expected<Database, std::string> Database::open(const std::filesystem::path& file) {
  auto db = open_connection(file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!db) return fail(db.error());
  auto watch = std::make_unique<Watch>();
  watch->db = *db;
  sqlite3_commit_hook(*db, before_commit, watch.get());
  return Database(*db, std::move(watch));
}

tl::expected<Database, std::string> Database::open_read_only(const std::filesystem::path& file) {
  // A log left by a process that stopped without closing can still be read
  // when its shared-memory file exists too; it holds acknowledged commits, so
  // that way is tried first. Otherwise the file is read as unchanging.
  if (auto db = open_connection(uri_path(file) + "?mode=ro", SQLITE_OPEN_READONLY)) {
    if (sqlite3_exec(*db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) == SQLITE_OK) {
      auto watch = std::make_unique<Watch>();
      watch->db = *db;
      return Database(*db, std::move(watch));
    }
    sqlite3_close(*db);
  }
  auto db = open_connection(uri_path(file) + "?immutable=1", SQLITE_OPEN_READONLY);
  if (!db) return fail(db.error());
  auto watch = std::make_unique<Watch>();
  watch->db = *db;
  return Database(*db, std::move(watch));
}

Database::Database(sqlite3* db, std::unique_ptr<Watch> watch)
    : db_(db), watch_(std::move(watch)), cache_(std::make_shared<StatementCache>()) {
  cache_->limit = kStatementCacheLimit;
}

Database::Database(Database&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), watch_(std::move(other.watch_)), cache_(std::move(other.cache_)) {}

namespace {

// Finalizes the kept statements, then closes; statements still held by
// callers keep the connection open until they are destroyed.
void close_connection(sqlite3* db, std::shared_ptr<StatementCache>& cache) {
  if (cache) {
    // Statements still in use hold the cache weakly and finalize themselves.
    for (auto& [sql, stmt] : cache->idle) sqlite3_finalize(stmt);
    cache.reset();
  }
  sqlite3_close_v2(db);
}

}  // namespace

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    close_connection(db_, cache_);
    db_ = std::exchange(other.db_, nullptr);
    watch_ = std::move(other.watch_);
    cache_ = std::move(other.cache_);
  }
  return *this;
}

Database::~Database() { close_connection(db_, cache_); }

Status Database::exec(std::string_view sql) {
  std::string owned(sql);
  char* message = nullptr;
  int rc = sqlite3_exec(db_, owned.c_str(), nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return {};
  sqlite3_free(message);
  return fail(failure_text(db_));
}

tl::expected<Statement, std::string> Database::prepare(std::string_view sql) {
  std::string text(sql);
  if (cache_) {
    if (auto kept = cache_->idle.find(text); kept != cache_->idle.end()) {
      sqlite3_stmt* stmt = kept->second;
      cache_->idle.erase(kept);
      return Statement(db_, stmt, cache_, std::move(text));
    }
  }
  sqlite3_stmt* stmt = nullptr;
  const unsigned flags = cache_ && cache_->limit > 0 ? SQLITE_PREPARE_PERSISTENT : 0;
  int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), flags, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return fail(failure_text(db_));
  }
  return Statement(db_, stmt, cache_, std::move(text));
}

void Database::set_statement_cache_limit(std::size_t limit) {
  if (!cache_) return;
  cache_->limit = limit;
  for (auto it = cache_->idle.begin(); it != cache_->idle.end() && cache_->idle.size() > limit;) {
    sqlite3_finalize(it->second);
    it = cache_->idle.erase(it);
  }
}

std::string Database::last_error() const { return sqlite3_errmsg(db_); }

std::int64_t Database::changes() const { return sqlite3_changes64(db_); }

std::int64_t Database::commits() const { return watch_ ? watch_->commits : 0; }

bool Database::read_only() const { return sqlite3_db_readonly(db_, "main") == 1; }

namespace {

// SQLite deletes the log when the connection closes, so every start grows a
// new one, and a commit that lengthens a file pays the file system's journal
// on top of its fdatasync (0.37 against 0.20 ms for a 4 KB block on the
// development machine). Kept, the log is written over in place.
void keep_log_between_runs(Database& db) {
  sqlite3* handle = db.handle();
  int keep = 1;
  if (sqlite3_file_control(handle, "main", SQLITE_FCNTL_PERSIST_WAL, &keep) != SQLITE_OK) return;
  // Nothing of the last run waits in the log but what its closing checkpoint
  // already copied back; copying it again here, where a stall costs nobody,
  // lets the first save write over the log from its start instead of
  // appending after those frames and then paying the checkpoint itself. A
  // log that one large write (an import) left far beyond its usual size is
  // cut back to nothing instead, so that it does not sit on the disk for good.
  const char* file = sqlite3_db_filename(handle, "main");
  std::error_code error;
  const auto size = file && *file ? std::filesystem::file_size(sqlite3_filename_wal(file), error) : 0;
  const bool oversized = !error && size > kKeptLogLimitBytes;
  (void)db.exec(oversized ? "PRAGMA wal_checkpoint(TRUNCATE);" : "PRAGMA wal_checkpoint(PASSIVE);");
}

}  // namespace

tl::expected<bool, std::string> use_durable_wal(Database& db) {
  // The pragma answers the journal mode now in force, which stays the old
  // one when the change is impossible; an error leaves it unchanged too.
  std::string answer;
  if (auto stmt = db.prepare("PRAGMA journal_mode = WAL;")) {
    auto row = stmt->step();
    if (row && *row) {
      answer = stmt->text(0);
    } else {
      answer = row ? "no answer" : row.error();
    }
  } else {
    answer = stmt.error();
  }
  const bool wal = answer == "wal";
  if (!wal) {
    std::cerr << "[Database] Warning: write-ahead log unavailable (" << answer << "), keeping the rollback journal"
              << std::endl;
  }
  if (auto done = db.exec("PRAGMA synchronous = FULL;"); !done) return fail(done.error());
  if (wal) keep_log_between_runs(db);
  return wal;
}

}  // namespace quorvin::storage
