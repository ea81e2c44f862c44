#pragma once

#include <optional>
#include <string>

#include "bridge/result.h"
#include "models/user_data.h"
#include "storage/database.h"

namespace quorvin::storage {

tl::expected<std::optional<models::UserData>, std::string> get_user(Database& db);

// Merges the present values into the stored row (or into the defaults when
// there is none). Nothing can be cleared back to null this way.
Status save_user(Database& db, const models::UserDataUpdate& update);

Status clear_user(Database& db);

}  // namespace quorvin::storage
