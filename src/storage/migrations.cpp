/*
 * Brings a database file up to schema version 3 by running the steps its recorded version lacks.
 * The version table is created first, because the version is read from it once and then decides
 * every later step. Steps 1 and 2 record their version as their last statement, and step 3 does
 * all its work in one transaction, so a run that stops early can be repeated. The first failure
 * ends the run and is returned with the name of what failed.
 */
#include "storage/migrations.h"

#include <iostream>

#include "storage/session_outcomes.h"
#include "storage/telemetry_schema.h"

namespace quorvin::storage {

namespace {

// Holds a single row: step 1 inserts it and later steps overwrite it with an UPDATE that has no
// WHERE. Two rows would make that UPDATE fail, as they cannot share one primary key.
constexpr const char* kVersionTable =
    "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER PRIMARY KEY);";

// The script opens no transaction, so its statements commit one by one. IF NOT EXISTS lets an
// interrupted run start over, and the version row comes last so that it is recorded after all
// tables exist. CHECK (id = 1) limits recovery_data and user_data to one row each. SQLite carries
// out the ON DELETE actions just while foreign_keys is on for the connection.
constexpr const char* kMigration1 = R"sql(
CREATE TABLE IF NOT EXISTS calibrations (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    date TEXT UNIQUE NOT NULL,
    calibration_score REAL NOT NULL,
    sleep_hours REAL NOT NULL,
    sleep_quality INTEGER NOT NULL,
    emotional_residue INTEGER NOT NULL,
    emotional_state TEXT NOT NULL,
    distractions TEXT NOT NULL DEFAULT '[]',
    timestamp INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_calibrations_date ON calibrations(date);

CREATE TABLE IF NOT EXISTS sessions (
    id TEXT PRIMARY KEY,
    started_at TEXT NOT NULL,
    ended_at TEXT,
    planned_duration_minutes INTEGER NOT NULL,
    actual_duration_minutes INTEGER,
    mode TEXT NOT NULL,
    intention TEXT,
    victory_level TEXT,
    flow_efficiency REAL,
    longest_streak_minutes INTEGER DEFAULT 0,
    distraction_attempts INTEGER DEFAULT 0,
    interventions_used INTEGER DEFAULT 0,
    end_reason TEXT,
    end_sub_reason TEXT,
    timeline_blocks TEXT DEFAULT '[]',
    distraction_events TEXT DEFAULT '[]',
    intervention_events TEXT DEFAULT '[]',
    whitelisted_apps TEXT DEFAULT '[]',
    whitelisted_tabs TEXT DEFAULT '[]'
);
CREATE INDEX IF NOT EXISTS idx_sessions_started_at ON sessions(started_at);

CREATE TABLE IF NOT EXISTS reflections (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    session_id TEXT UNIQUE REFERENCES sessions(id) ON DELETE CASCADE,
    what_went_well TEXT NOT NULL,
    friction_notes TEXT,
    closing_energy INTEGER NOT NULL,
    skipped INTEGER DEFAULT 0
);

CREATE TABLE IF NOT EXISTS parking_lot_items (
    id TEXT PRIMARY KEY,
    text TEXT NOT NULL,
    timestamp INTEGER NOT NULL,
    status TEXT NOT NULL DEFAULT 'OPEN',
    item_status TEXT,
    category TEXT,
    tags TEXT DEFAULT '[]',
    action TEXT,
    session_id TEXT REFERENCES sessions(id) ON DELETE SET NULL,
    resolved_at TEXT
);
CREATE INDEX IF NOT EXISTS idx_parking_lot_items_status ON parking_lot_items(status);

CREATE TABLE IF NOT EXISTS recovery_data (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    session_id TEXT NOT NULL,
    started_at TEXT NOT NULL,
    planned_duration_minutes INTEGER NOT NULL,
    mode TEXT NOT NULL,
    intention TEXT,
    elapsed_seconds INTEGER NOT NULL,
    bandwidth_at_pause REAL,
    whitelisted_apps TEXT DEFAULT '[]',
    whitelisted_tabs TEXT DEFAULT '[]'
);

CREATE TABLE IF NOT EXISTS user_data (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    email TEXT,
    first_name TEXT,
    operator_name TEXT,
    default_mode TEXT DEFAULT 'Flow'
);

INSERT INTO schema_version (version) VALUES (1);
)sql";

// Adds one whitelist column to the recovery snapshot when a version-1 file
// lacks it. A failing presence check is treated as "absent" so the ALTER
// statement reports the real problem.
Status ensure_recovery_column(Database& db, const char* column) {
  // `column` is pasted into the SQL here and in the ALTER, where a name cannot be a bound
  // parameter, so it must be a plain identifier from the code; both callers pass literals.
  std::string check =
      std::string("SELECT COUNT(*) FROM pragma_table_info('recovery_data') WHERE name='") + column + "'";
  bool present = false;
  // The statement ends with this block, so its read is closed before the ALTER changes the table.
  if (auto stmt = db.prepare(check)) {
    auto row = stmt->step();
    present = row && *row && stmt->int64(0) > 0;
  }
  if (present) return {};
  // Rows that already exist take the default too, and so read as an empty list.
  std::string alter = std::string("ALTER TABLE recovery_data ADD COLUMN ") + column + " TEXT DEFAULT '[]'";
  if (auto done = db.exec(alter); !done) {
    return fail(std::string("Failed to add ") + column + " column: " + done.error());
  }
  return {};
}

}  // namespace

// Answers 0 for an empty table, where MAX gives NULL, and also when the query cannot be prepared
// or stepped; callers cannot tell these cases apart.
int schema_version(Database& db) {
  auto stmt = db.prepare("SELECT COALESCE(MAX(version), 0) FROM schema_version");
  if (!stmt) return 0;
  auto row = stmt->step();
  if (!row || !*row) return 0;
  return static_cast<int>(stmt->int64(0));
}

// The temporary clock lives until the full expression ends, which covers the whole call.
Status migrate(Database& db) { return migrate(db, SystemClock()); }

// Safe to repeat on a current file, where the numbered steps are skipped. A file below version 3
// needs a connection with no transaction open, since BEGIN fails inside another one. `clock` is
// used just to fill the session outcomes in step 3.
Status migrate(Database& db, const Clock& clock) {
  if (auto done = db.exec(kVersionTable); !done) {
    return fail("Failed to create schema_version table: " + done.error());
  }
  // Both migrations decide on the version read here, so a brand-new file runs
  // migration 1 and then lets migration 2 merely record version 2.
  const int version = schema_version(db);

  if (version < 1) {
    if (auto done = db.exec(kMigration1); !done) return fail("Migration v1 failed: " + done.error());
    std::cout << "[Database] Migration v1 completed successfully" << std::endl;
  }

  // Runs on every call, whatever the version, so it has to accept tables that already exist.
  if (auto done = create_telemetry_tables(db); !done) return done;

  // The version is recorded after both columns are present. If the second ALTER fails, the file
  // stays at version 1, and the next run finds the first column and adds just the missing one.
  if (version < 2) {
    if (auto done = ensure_recovery_column(db, "whitelisted_apps"); !done) return done;
    if (auto done = ensure_recovery_column(db, "whitelisted_tabs"); !done) return done;
    if (auto done = db.exec("UPDATE schema_version SET version = 2"); !done) {
      return fail("Failed to update schema version: " + done.error());
    }
  }

  // The final bandwidth and the day's calibration score of each completed
  // session, in a table of their own. In one transaction, so a file is either
  // still at version 2 or has the table, its filled rows and version 3.
  if (version < 3) {
    // IMMEDIATE takes the write lock at once, so a wait for another writer happens here and not
    // halfway through the work.
    if (auto begun = db.exec("BEGIN IMMEDIATE"); !begun) return fail("Migration v3 failed: " + begun.error());
    // Gathers the three steps so that a failure in any of them leaves through one place, which
    // rolls back.
    auto work = [&]() -> Status {
      if (auto done = db.exec(kSessionOutcomesSchema); !done) return done;
      if (auto done = fill_session_outcomes(db, clock); !done) return done;
      return db.exec("UPDATE schema_version SET version = 3");
    };
    if (auto done = work(); !done) {
      (void)db.exec("ROLLBACK");
      return fail("Migration v3 failed: " + done.error());
    }
    // A failed COMMIT can leave the transaction open, hence the ROLLBACK. If SQLite has already
    // rolled back, as when the commit hook refuses, that ROLLBACK fails harmlessly and its result
    // is dropped; `done` keeps the first error.
    if (auto done = db.exec("COMMIT"); !done) {
      (void)db.exec("ROLLBACK");
      return fail("Migration v3 failed: " + done.error());
    }
    std::cout << "[Database] Migration v3 completed successfully" << std::endl;
  }
  return {};
}

}  // namespace quorvin::storage
