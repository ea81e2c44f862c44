/*
 * Creates the telemetry tables and the event indexes from one SQL script run in a single call.
 */
#include "storage/telemetry_schema.h"

namespace quorvin::storage {

namespace {

// A session may have many events but only one statistics row, as session_id is the primary key
// there. IF NOT EXISTS leaves a table that is already present as it is, so a column added to this
// text does not reach existing databases without a separate migration. Rows in both tables need a
// stored session where foreign keys are enforced, and go when it is deleted.
constexpr const char* kTelemetrySchema = R"sql(
CREATE TABLE IF NOT EXISTS telemetry_events (
    id TEXT PRIMARY KEY,
    session_id TEXT NOT NULL,
    event_type TEXT NOT NULL,
    timestamp INTEGER NOT NULL,
    app_name TEXT,
    bundle_id TEXT,
    window_title TEXT,
    browser TEXT,
    tab_url TEXT,
    tab_title TEXT,
    domain TEXT,
    metadata TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (session_id) REFERENCES sessions(id) ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS session_telemetry_stats (
    session_id TEXT PRIMARY KEY,
    app_switches INTEGER DEFAULT 0,
    non_whitelisted_switches INTEGER DEFAULT 0,
    tab_switches INTEGER DEFAULT 0,
    non_whitelisted_domains INTEGER DEFAULT 0,
    time_in_whitelisted INTEGER DEFAULT 0,
    time_in_non_whitelisted INTEGER DEFAULT 0,
    app_usage TEXT DEFAULT '{}',
    domain_visits TEXT DEFAULT '{}',
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (session_id) REFERENCES sessions(id) ON DELETE CASCADE
);

CREATE INDEX IF NOT EXISTS idx_telemetry_events_session
    ON telemetry_events(session_id);
CREATE INDEX IF NOT EXISTS idx_telemetry_events_timestamp
    ON telemetry_events(timestamp);
CREATE INDEX IF NOT EXISTS idx_telemetry_events_type
    ON telemetry_events(event_type);
)sql";

}  // namespace

Status create_telemetry_tables(storage::Database& db) { return db.exec(kTelemetrySchema); }

}  // namespace quorvin::storage
