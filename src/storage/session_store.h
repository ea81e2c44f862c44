#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bridge/result.h"
#include "models/session_record.h"
#include "storage/database.h"

namespace quorvin::storage {

// Inserts the session or updates its row in place, so the rows that point at
// it (reflection, telemetry, parking-lot links) stay.
Status save_session(Database& db, const models::SessionRecord& session);

tl::expected<std::optional<models::SessionRecord>, std::string> get_session(Database& db,
                                                                           const std::string& session_id);

// Newest first. The range applies only when both bounds are given; they are
// inclusive calendar dates compared with the UTC day of the start instant.
tl::expected<std::vector<models::SessionRecord>, std::string> get_all_sessions(
    Database& db, const std::optional<std::string>& start_date, const std::optional<std::string>& end_date);

// Every session, newest first, read as get_all_sessions reads them, except that
// the sessions started before `lists_since` come without their lists (timeline,
// events, whitelists): the history lists years of sessions but draws the lists
// of its last weeks only, and decoding the rest was most of its read.
tl::expected<std::vector<models::SessionRecord>, std::string> get_sessions_listed_since(
    Database& db, const std::optional<std::string>& lists_since);

Status delete_all_sessions(Database& db);

}  // namespace quorvin::storage
