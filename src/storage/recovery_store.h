/*
 * Declares saving, reading and clearing of the single recovery snapshot.
 */
#pragma once

#include <optional>
#include <string>

#include "bridge/result.h"
#include "models/recovery_data.h"
#include "storage/database.h"

namespace quorvin::storage {

// Replaces the one snapshot.
Status save_recovery_data(Database& db, const models::RecoveryData& data);

// Without a stored snapshot the result is an empty optional, not an error.
tl::expected<std::optional<models::RecoveryData>, std::string> get_recovery_data(Database& db);

Status clear_recovery_data(Database& db);

}  // namespace quorvin::storage
