/*
 * Starts the real Core on temporary directories, with a manual clock and no real window, and
 * checks what start-up leaves behind: the database file and its schema, the printed lines, the
 * fatal messages, the registered commands and the calls made on the main window. Most tests go
 * through start, which returns the core or its error together with the captured output. The schema
 * tests then reach the database through the core's app_state lock and query SQLite directly.
 */
#include "main/core.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sys/stat.h>

#include "storage/migrations.h"
#include "testing/test_support.h"

namespace quorvin {
namespace {

using testing::TempDir;

// A host for start-up with a manual clock and no window.
struct Host {
  // A Core gets the addresses of these members, so a Host has to outlive it. The tests declare the
  // Host before the Started that owns the core, which gives the right order of destruction.
  ManualClock clock{testing::utc_ms("2025-03-01T12:00:00")};
  NullEventSink events;
  MainWindowDirectory windows;

  // Nothing but the directory and the platform text is handed over by value; the clock, events and
  // windows stay with the Host.
  CoreOptions options(const std::filesystem::path& dir) {
    CoreOptions o;
    o.data_dir = dir;
    o.clock = &clock;
    o.events = &events;
    o.windows = &windows;
    o.platform = "linux-x11";
    return o;
  }
};

// On failure core holds the fatal message instead of a Core, and out and err still contain what
// was printed until then.
struct Started {
  tl::expected<std::unique_ptr<Core>, std::string> core;
  std::string out;
  std::string err;
};

Started start(Host& host, const std::filesystem::path& dir) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // Only this call is captured. Both streams are given back before returning, so the messages of
  // later assertions reach the terminal.
  auto core = Core::start(host.options(dir));
  std::string out = ::testing::internal::GetCapturedStdout();
  std::string err = ::testing::internal::GetCapturedStderr();
  return {std::move(core), out, err};
}

int count(const std::string& haystack, const std::string& needle) {
  int n = 0;
  // Moving on by one character also counts overlapping matches: "aa" occurs twice in "aaa".
  for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

// Reads exactly two columns per row, which is why a query for a single value selects it twice.
std::vector<std::pair<std::string, std::string>> scalar_rows(storage::Database& db, const std::string& sql) {
  auto stmt = db.prepare(sql);
  EXPECT_TRUE(stmt.has_value()) << stmt.error();
  std::vector<std::pair<std::string, std::string>> rows;
  while (*stmt->step()) rows.emplace_back(stmt->text(0), stmt->text(1));
  return rows;
}

TEST(Startup, FreshDirectoryIsCreatedAndMigratedToVersion3) {
  TempDir tmp;
  Host host;
  // None of these three levels exists yet, so start-up has to create the whole path and not just
  // the last directory.
  auto dir = tmp.path() / "a" / "b" / "app.quorvin.desktop";
  Started s = start(host, dir);
  ASSERT_TRUE(s.core.has_value()) << s.core.error();
  EXPECT_TRUE(std::filesystem::exists(dir / "quorvin.db"));
  EXPECT_EQ(count(s.out, "[Database] Migration v1 completed successfully\n"), 1);
  EXPECT_EQ(count(s.out, "Quorvin initialized successfully\n"), 1);
  // Position 0 means that nothing at all was printed before the migration line.
  EXPECT_EQ(s.out.find("[Database]"), 0u) << "migration line comes first";
  EXPECT_TRUE(s.err.empty()) << s.err;

  // The lock is held for as long as db lives. Being declared after s, it is released before the
  // core is destroyed.
  auto db = (*s.core)->app_state().lock();
  ASSERT_TRUE(db.has_value());
  auto rows = scalar_rows(**db, "SELECT version, version FROM schema_version");
  // One row, not one per migration: the table holds the current version rather than a history.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].first, "3");
}

TEST(Startup, SecondStartPrintsNoMigrationLine) {
  TempDir tmp;
  Host host;
  { ASSERT_TRUE(start(host, tmp.path()).core.has_value()); }
  // The first core was destroyed at the end of its block, so this start finds a migrated file that
  // nobody else has open.
  Started again = start(host, tmp.path());
  ASSERT_TRUE(again.core.has_value()) << again.core.error();
  // The text is searched without its ending, so any line about the v1 migration would count, not
  // only a successful one.
  EXPECT_EQ(count(again.out, "Migration v1"), 0);
  EXPECT_EQ(count(again.out, "Quorvin initialized successfully\n"), 1);
}

TEST(Startup, FileThatIsNotSqliteIsFatal) {
  TempDir tmp;
  {
    std::ofstream junk(tmp.path() / "quorvin.db", std::ios::binary);
    // These bytes have no SQLite header, so the library itself rejects the file; the text looked
    // for below is its own message.
    junk << std::string(4096, 'x');
  }
  Host host;
  Started s = start(host, tmp.path());
  ASSERT_FALSE(s.core.has_value());
  // Calling rfind with position 0 can only match at the very start, so this is a prefix test. The
  // cause follows in quotes, and the check on the last character makes sure that they are closed.
  EXPECT_EQ(s.core.error().rfind("Failed to initialize database: \"", 0), 0u) << s.core.error();
  EXPECT_NE(s.core.error().find("file is not a database"), std::string::npos) << s.core.error();
  EXPECT_EQ(s.core.error().back(), '"');
}

TEST(Startup, UncreatableDatabaseFileIsFatalWithOpenError) {
  if (geteuid() == 0) {
    // Root ignores directory permissions; a directory in the file's place
    // makes the open fail for everyone.
  }
  TempDir tmp;
  // SQLite cannot open a directory as a database file, whatever the user's rights.
  std::filesystem::create_directory(tmp.path() / "quorvin.db");
  Host host;
  Started s = start(host, tmp.path());
  ASSERT_FALSE(s.core.has_value());
  EXPECT_EQ(s.core.error().rfind("Failed to initialize database: \"Failed to open database: ", 0), 0u)
      << s.core.error();
}

TEST(Startup, DirectoryThatCannotBeCreatedIsFatal) {
  TempDir tmp;
  // A regular file stands where a parent directory is needed, so creating "sub" below it fails
  // even for root.
  std::ofstream(tmp.path() / "plainfile") << "x";
  Host host;
  Started s = start(host, tmp.path() / "plainfile" / "sub");
  ASSERT_FALSE(s.core.has_value());
  EXPECT_EQ(s.core.error().rfind("Failed to initialize database: \"Failed to create app data directory: ", 0), 0u)
      << s.core.error();
}

TEST(Startup, FatalMessageEscapesQuotesAndBackslashes) {
  // Inside the outer quotes, each quote and each backslash of the cause gains a backslash, so the
  // end of the quoted part stays clear.
  EXPECT_EQ(fatal_database_message(R"(bad "x" \ y)"), R"(Failed to initialize database: "bad \"x\" \\ y")");
}

TEST(Startup, Version1FileGainsRecoveryWhitelistColumns) {
  TempDir tmp;
  {
    // Builds an older file by hand. The block closes this connection before the core opens the
    // same file.
    auto db = storage::Database::open(tmp.path() / "quorvin.db");
    ASSERT_TRUE(db.has_value());
    // The recovery_data table lacks the two whitelist columns, and its one row is inserted before
    // the upgrade, so the test also shows what existing data gets.
    ASSERT_TRUE(db->exec(R"(
      CREATE TABLE schema_version (version INTEGER PRIMARY KEY);
      INSERT INTO schema_version VALUES (1);
      CREATE TABLE recovery_data (
        id INTEGER PRIMARY KEY CHECK (id = 1), session_id TEXT NOT NULL, started_at TEXT NOT NULL,
        planned_duration_minutes INTEGER NOT NULL, mode TEXT NOT NULL, intention TEXT,
        elapsed_seconds INTEGER NOT NULL, bandwidth_at_pause REAL);
      CREATE TABLE sessions (id TEXT PRIMARY KEY, started_at TEXT NOT NULL, ended_at TEXT);
      INSERT INTO recovery_data VALUES (1, 's', '2025-01-01T00:00:00.000Z', 25, 'Flow', NULL, 60, 80.0);
    )").has_value());
  }
  Host host;
  Started s = start(host, tmp.path());
  ASSERT_TRUE(s.core.has_value()) << s.core.error();
  // The file already says version 1, so the first migration must not run again, and only the later
  // steps may touch it.
  EXPECT_EQ(count(s.out, "Migration v1"), 0);
  auto db = (*s.core)->app_state().lock();
  EXPECT_EQ(storage::schema_version(**db), 3);
  auto rows = scalar_rows(**db, "SELECT whitelisted_apps, whitelisted_tabs FROM recovery_data");
  ASSERT_EQ(rows.size(), 1u);
  // The old row reads as two empty JSON lists and not as NULL, so code that parses these columns
  // needs no special case for upgraded files.
  EXPECT_EQ(rows[0], std::make_pair(std::string("[]"), std::string("[]")));
}

// Column name, declared type, not-null flag, default and primary-key position,
// as pragma_table_info reports them.
using Column = std::tuple<std::string, std::string, int, std::string, int>;

std::vector<Column> columns(storage::Database& db, const std::string& table) {
  // The name notnull is also an SQL keyword in SQLite, hence the quotes. COALESCE turns a missing
  // default into empty text; a declared empty string would still differ, because SQLite reports
  // defaults as SQL text with their quotes.
  auto stmt = db.prepare("SELECT name, type, \"notnull\", COALESCE(dflt_value, ''), pk FROM pragma_table_info(?1)");
  stmt->bind(1, table);
  std::vector<Column> out;
  // An unknown table simply gives no rows, so it appears as an empty list and fails the
  // comparison.
  while (*stmt->step()) {
    out.emplace_back(stmt->text(0), stmt->text(1), static_cast<int>(stmt->int64(2)), stmt->text(3),
                     static_cast<int>(stmt->int64(4)));
  }
  return out;
}

TEST(Schema, TablesHaveTheirColumnsInOrder) {
  TempDir tmp;
  Host host;
  Started s = start(host, tmp.path());
  ASSERT_TRUE(s.core.has_value());
  auto db = (*s.core)->app_state().lock();

  // The lists are compared in order, so a column in another place fails too. Text defaults keep
  // their SQL quotes, as in '[]', and a primary key shows 0 for not-null unless it was declared
  // so. In recovery_data the whitelist columns come last, where a column added to an existing
  // table goes.
  const std::map<std::string, std::vector<Column>> expected = {
      {"schema_version", {{"version", "INTEGER", 0, "", 1}}},
      {"calibrations",
       {{"id", "INTEGER", 0, "", 1}, {"date", "TEXT", 1, "", 0}, {"calibration_score", "REAL", 1, "", 0},
        {"sleep_hours", "REAL", 1, "", 0}, {"sleep_quality", "INTEGER", 1, "", 0},
        {"emotional_residue", "INTEGER", 1, "", 0}, {"emotional_state", "TEXT", 1, "", 0},
        {"distractions", "TEXT", 1, "'[]'", 0}, {"timestamp", "INTEGER", 1, "", 0}}},
      {"sessions",
       {{"id", "TEXT", 0, "", 1}, {"started_at", "TEXT", 1, "", 0}, {"ended_at", "TEXT", 0, "", 0},
        {"planned_duration_minutes", "INTEGER", 1, "", 0}, {"actual_duration_minutes", "INTEGER", 0, "", 0},
        {"mode", "TEXT", 1, "", 0}, {"intention", "TEXT", 0, "", 0}, {"victory_level", "TEXT", 0, "", 0},
        {"flow_efficiency", "REAL", 0, "", 0}, {"longest_streak_minutes", "INTEGER", 0, "0", 0},
        {"distraction_attempts", "INTEGER", 0, "0", 0}, {"interventions_used", "INTEGER", 0, "0", 0},
        {"end_reason", "TEXT", 0, "", 0}, {"end_sub_reason", "TEXT", 0, "", 0},
        {"timeline_blocks", "TEXT", 0, "'[]'", 0}, {"distraction_events", "TEXT", 0, "'[]'", 0},
        {"intervention_events", "TEXT", 0, "'[]'", 0}, {"whitelisted_apps", "TEXT", 0, "'[]'", 0},
        {"whitelisted_tabs", "TEXT", 0, "'[]'", 0}}},
      {"reflections",
       {{"id", "INTEGER", 0, "", 1}, {"session_id", "TEXT", 0, "", 0}, {"what_went_well", "TEXT", 1, "", 0},
        {"friction_notes", "TEXT", 0, "", 0}, {"closing_energy", "INTEGER", 1, "", 0},
        {"skipped", "INTEGER", 0, "0", 0}}},
      {"parking_lot_items",
       {{"id", "TEXT", 0, "", 1}, {"text", "TEXT", 1, "", 0}, {"timestamp", "INTEGER", 1, "", 0},
        {"status", "TEXT", 1, "'OPEN'", 0}, {"item_status", "TEXT", 0, "", 0}, {"category", "TEXT", 0, "", 0},
        {"tags", "TEXT", 0, "'[]'", 0}, {"action", "TEXT", 0, "", 0}, {"session_id", "TEXT", 0, "", 0},
        {"resolved_at", "TEXT", 0, "", 0}}},
      {"recovery_data",
       {{"id", "INTEGER", 0, "", 1}, {"session_id", "TEXT", 1, "", 0}, {"started_at", "TEXT", 1, "", 0},
        {"planned_duration_minutes", "INTEGER", 1, "", 0}, {"mode", "TEXT", 1, "", 0},
        {"intention", "TEXT", 0, "", 0}, {"elapsed_seconds", "INTEGER", 1, "", 0},
        {"bandwidth_at_pause", "REAL", 0, "", 0}, {"whitelisted_apps", "TEXT", 0, "'[]'", 0},
        {"whitelisted_tabs", "TEXT", 0, "'[]'", 0}}},
      {"user_data",
       {{"id", "INTEGER", 0, "", 1}, {"email", "TEXT", 0, "", 0}, {"first_name", "TEXT", 0, "", 0},
        {"operator_name", "TEXT", 0, "", 0}, {"default_mode", "TEXT", 0, "'Flow'", 0}}},
      {"telemetry_events",
       {{"id", "TEXT", 0, "", 1}, {"session_id", "TEXT", 1, "", 0}, {"event_type", "TEXT", 1, "", 0},
        {"timestamp", "INTEGER", 1, "", 0}, {"app_name", "TEXT", 0, "", 0}, {"bundle_id", "TEXT", 0, "", 0},
        {"window_title", "TEXT", 0, "", 0}, {"browser", "TEXT", 0, "", 0}, {"tab_url", "TEXT", 0, "", 0},
        {"tab_title", "TEXT", 0, "", 0}, {"domain", "TEXT", 0, "", 0}, {"metadata", "TEXT", 0, "", 0},
        {"created_at", "TEXT", 0, "CURRENT_TIMESTAMP", 0}}},
      {"session_telemetry_stats",
       {{"session_id", "TEXT", 0, "", 1}, {"app_switches", "INTEGER", 0, "0", 0},
        {"non_whitelisted_switches", "INTEGER", 0, "0", 0}, {"tab_switches", "INTEGER", 0, "0", 0},
        {"non_whitelisted_domains", "INTEGER", 0, "0", 0}, {"time_in_whitelisted", "INTEGER", 0, "0", 0},
        {"time_in_non_whitelisted", "INTEGER", 0, "0", 0}, {"app_usage", "TEXT", 0, "'{}'", 0},
        {"domain_visits", "TEXT", 0, "'{}'", 0}, {"updated_at", "TEXT", 0, "CURRENT_TIMESTAMP", 0}}},
      {"session_outcomes",
       {{"session_id", "TEXT", 0, "", 1}, {"final_bandwidth", "REAL", 0, "", 0},
        {"calibration_score", "REAL", 0, "", 0}}},
  };
  // The loop goes by the entries of the map, so a table without one is not compared.
  for (const auto& [table, cols] : expected) {
    EXPECT_EQ(columns(**db, table), cols) << table;
  }

  std::set<std::string> indexes;
  // The pattern leaves out the indexes that SQLite creates by itself for keys, whose names begin
  // with sqlite_autoindex. Since whole sets are compared, an extra index fails just like a missing
  // one.
  auto stmt = (*db)->prepare("SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%'");
  while (*stmt->step()) indexes.insert(stmt->text(0));
  EXPECT_EQ(indexes, (std::set<std::string>{"idx_calibrations_date", "idx_sessions_started_at",
                                            "idx_parking_lot_items_status", "idx_telemetry_events_session",
                                            "idx_telemetry_events_timestamp", "idx_telemetry_events_type",
                                            "idx_user_badges_badge_id", "idx_user_badges_unlocked_at",
                                            "idx_streaks_type"}));
}

TEST(Schema, DeletingASessionCascadesAndDetaches) {
  TempDir tmp;
  Host host;
  Started s = start(host, tmp.path());
  ASSERT_TRUE(s.core.has_value());
  auto db = (*s.core)->app_state().lock();
  // One row in each dependent table points at s1 before the session is deleted, so the counts
  // below show what the foreign keys did to them.
  ASSERT_TRUE((*db)->exec(R"(
    INSERT INTO sessions (id, started_at, planned_duration_minutes, mode) VALUES ('s1', 't', 25, 'Flow');
    INSERT INTO reflections (session_id, what_went_well, closing_energy) VALUES ('s1', 'ok', 3);
    INSERT INTO telemetry_events (id, session_id, event_type, timestamp) VALUES ('e1', 's1', 'app_switch', 1);
    INSERT INTO session_telemetry_stats (session_id) VALUES ('s1');
    INSERT INTO parking_lot_items (id, text, timestamp, session_id) VALUES ('p1', 'idea', 1, 's1');
    DELETE FROM sessions WHERE id = 's1';
  )").has_value());
  // The first column adds up three counts, so 0 means that all three tables were emptied. The
  // second is 1 only if the parking lot item survived and lost its session, since a thought should
  // not vanish with the session it came from.
  auto counts = scalar_rows(**db, R"(SELECT
      (SELECT COUNT(*) FROM reflections) + (SELECT COUNT(*) FROM telemetry_events)
        + (SELECT COUNT(*) FROM session_telemetry_stats),
      (SELECT COUNT(*) FROM parking_lot_items WHERE session_id IS NULL))");
  EXPECT_EQ(counts[0], std::make_pair(std::string("0"), std::string("1")));

  // SQLite enforces foreign keys only on connections that switch them on. This insert has to fail,
  // which proves that it is done here; otherwise the deletes would not cascade either.
  auto orphan = (*db)->exec(
      "INSERT INTO reflections (session_id, what_went_well, closing_energy) VALUES ('missing', 'x', 1)");
  ASSERT_FALSE(orphan.has_value());
  EXPECT_NE(orphan.error().find("FOREIGN KEY constraint failed"), std::string::npos);
}

TEST(Startup, RegistersExactlyTheCommandSet) {
  TempDir tmp;
  Host host;
  Started s = start(host, tmp.path());
  ASSERT_TRUE(s.core.has_value());
  const std::set<std::string> expected = {
      "save_calibration", "load_calibration", "clear_calibration", "get_workday_date", "save_session",
      "get_session", "get_all_sessions", "save_reflection", "get_reflection", "save_recovery_data",
      "get_recovery_data", "clear_recovery_data", "save_user", "get_user", "generate_uuid", "reset_all_data",
      "add_parking_lot_item", "update_parking_lot_item", "get_active_parking_lot_items", "get_next_session_items",
      "delete_parking_lot_item", "resize_window", "get_window_size", "start_dragging", "set_window_position",
      "get_window_position", "set_always_on_top", "is_always_on_top", "start_telemetry_monitor",
      "stop_telemetry_monitor", "is_telemetry_running", "get_telemetry_events", "get_telemetry_stats",
      "save_telemetry_stats", "get_system_apps", "get_system_browsers", "focus_app", "minimize_app",
      "close_browser_tab", "init_badges", "get_badges", "get_recent_unlocked_badges", "check_badge_unlocked",
      "get_streaks", "get_streak", "check_streak_at_risk", "get_stat", "evaluate_badges_for_session",
      "get_badge_count", "record_badge_share", "check_permissions", "are_all_permissions_granted",
      "open_system_permissions", "request_permission", "get_current_platform"};
  // A set silently drops duplicates, so a name entered twice in place of another would make the
  // list shorter and be noticed here.
  ASSERT_EQ(expected.size(), 55u);
  // And one more: bringing back a browser's work tab through its companion.
  std::set<std::string> registered = expected;
  registered.insert("activate_browser_tab");
  // The setup step GNOME needs: installing Quorvin's Shell extension.
  registered.insert("install_gnome_extension");
  // Which backend watches the desktop, beside the bare platform text.
  registered.insert("get_monitor_status");
  auto names = (*s.core)->registry().names();
  // Equality works both ways: a command that is registered but not listed fails just like one that
  // is missing, so adding a command means adding it here.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), registered);
  const auto& registry = (*s.core)->registry();
  for (const auto& name : names) {
    // Only the three commands that control or query the monitor are asynchronous; every other
    // registered name must answer false.
    bool async = name == "start_telemetry_monitor" || name == "stop_telemetry_monitor" ||
                 name == "is_telemetry_running";
    EXPECT_EQ(registry.is_async(name), async) << name;
  }
}

TEST(Startup, TurnsShadowOffAndRunsTheTransparencyScript) {
  TempDir tmp;
  Host host;
  testing::RecordingWindowHost window;
  // The window has to be in the directory before the start, because both effects checked below
  // happen during it. It is also declared before s, so it outlives the core.
  host.windows.set_main(&window);
  Started s = start(host, tmp.path());
  ASSERT_TRUE(s.core.has_value());
  EXPECT_FALSE(window.state().shadow);
  // Exactly one script may have run; a second one at start-up would fail here even if the first
  // were right.
  ASSERT_EQ(window.state().scripts.size(), 1u);
  EXPECT_NE(window.state().scripts[0].find("getElementById('root')"), std::string::npos);
}

}  // namespace
}  // namespace quorvin
