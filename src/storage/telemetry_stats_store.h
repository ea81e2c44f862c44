#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bridge/result.h"
#include "models/session_telemetry_stats.h"
#include "models/stored_telemetry_event.h"
#include "storage/database.h"

namespace quorvin::storage {

// Replaces the session's counters. Errors are the database's own text.
Status save_session_stats(Database& db, const std::string& session_id, const models::SessionTelemetryStats& stats);

tl::expected<std::optional<models::SessionTelemetryStats>, std::string> get_session_stats(
    Database& db, const std::string& session_id);

// The session's stored events, oldest first.
tl::expected<std::vector<models::StoredTelemetryEvent>, std::string> get_session_events(Database& db,
                                                                                       const std::string& session_id);

}  // namespace quorvin::storage
