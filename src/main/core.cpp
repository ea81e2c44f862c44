/*
 * Starts the native side: finds the data directory, opens and migrates the database, builds the
 * Core, then sets up the badge tables, the commands and the main window. A failure up to the open
 * database ends the start with a fatal message; badge errors only warn, and window errors are
 * ignored. The context and the command handlers refer to members of the Core, so it is created on
 * the heap and keeps its address.
 */
#include "main/core.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <system_error>

#include "badges/badge_schema.h"
#include "commands/commands.h"
#include "storage/migrations.h"

namespace quorvin {

tl::expected<std::filesystem::path, std::string> default_data_dir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // Only an absolute path is accepted; an empty or relative value falls back to HOME.
  if (xdg != nullptr && *xdg == '/') return std::filesystem::path(xdg) / kApplicationId;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return fail("HOME is not set");
  return std::filesystem::path(home) / ".local" / "share" / kApplicationId;
}

tl::expected<storage::Database, std::string> open_app_database(const std::filesystem::path& data_dir) {
  std::error_code error;
  if (!std::filesystem::is_directory(data_dir, error)) {
    // Creates missing parents too, and resets the code left by the check above, so only its own
    // failure is reported.
    std::filesystem::create_directories(data_dir, error);
    if (error) return fail("Failed to create app data directory: " + error.message());
  }

  const std::filesystem::path file = data_dir / kDatabaseFile;
  // In a directory it may not write to, SQLite could neither keep a journal
  // nor create the log's shared-memory file, so an existing store is opened
  // for reading: the history stays visible and every save fails with a reason
  // instead of the program refusing to start. A store that does not exist yet
  // cannot be created there, which stays the fatal error it always was.
  const bool directory_writable = ::access(data_dir.c_str(), W_OK) == 0 || (errno != EROFS && errno != EACCES);
  // Other access errors count as writable, so the normal open runs and reports its own reason.
  const bool read_only = !directory_writable && std::filesystem::exists(file, error);

  auto db = read_only ? storage::Database::open_read_only(file) : storage::Database::open(file);
  if (!db) return fail("Failed to open database: " + db.error());

  // SQLite keeps this setting per connection, so it has to be made on every open.
  if (auto done = db->exec("PRAGMA foreign_keys = ON;"); !done) {
    return fail("Failed to enable foreign keys: " + done.error());
  }
  if (read_only) {
    std::cerr << "[Database] Warning: the data directory " << data_dir.string()
              << " is read-only; what is stored can be read, nothing can be saved" << std::endl;
  } else if (auto done = storage::use_durable_wal(*db); !done) {
    return fail("Failed to set the sync level: " + done.error());
  }
  if (auto done = storage::migrate(*db); !done) return fail(done.error());
  return std::move(*db);
}

// Quotes and backslashes are escaped: bad "x" ends up as "bad \"x\"" after the prefix.
std::string fatal_database_message(const std::string& inner) {
  std::string quoted = "\"";
  for (char c : inner) {
    if (c == '"' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return "Failed to initialize database: " + quoted;
}

// Members are initialised in the order the class declares them, so app_state_ and options_ must
// stay ahead of context_. The clock, events and windows pointers are dereferenced here and must
// not be null.
Core::Core(storage::Database db, CoreOptions options, std::filesystem::path database_path)
    : app_state_(std::move(db)),
      options_(std::move(options)),
      context_{app_state_,         *options_.clock,    *options_.events, *options_.windows,
               options_.monitor,   options_.processes, options_.platform},
      database_path_(std::move(database_path)) {}

tl::expected<std::unique_ptr<Core>, std::string> Core::start(CoreOptions options) {
  std::filesystem::path data_dir = options.data_dir;
  if (data_dir.empty()) {
    auto found = default_data_dir();
    if (!found) return fail(fatal_database_message("Failed to get app data directory: " + found.error()));
    data_dir = *found;
  }

  auto db = open_app_database(data_dir);
  if (!db) return fail(fatal_database_message(db.error()));

  // Written with new because make_unique cannot reach the private constructor.
  std::unique_ptr<Core> core(new Core(std::move(*db), std::move(options), data_dir / kDatabaseFile));

  {
    // The lock is held for this block only and is released before the commands are registered.
    auto state = core->app_state_.lock();
    if (state) {
      if (auto done = badges::init_badge_tables(**state); !done) {
        std::cerr << "Warning: Failed to initialize badge tables: " << done.error() << std::endl;
      }
    }
  }

  commands::register_all_commands(core->registry_, core->context_);

  if (WindowHost* window = core->context_.windows.find("main")) {
    (void)window->set_shadow(false);
    (void)window->eval_script(kTransparencyScript);
  }

  std::cout << "Quorvin initialized successfully" << std::endl;
  return core;
}

}  // namespace quorvin
