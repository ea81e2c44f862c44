#pragma once

#include <optional>
#include <string>

#include "bridge/result.h"
#include "models/reflection_object.h"
#include "storage/database.h"

namespace quorvin::storage {

// Stores the reflection, replacing one stored for the same session. The
// session must exist (foreign key).
Status save_reflection(Database& db, const models::ReflectionObject& reflection);

// The stored reflection with `created_at` left empty for the caller to stamp.
tl::expected<std::optional<models::ReflectionObject>, std::string> get_reflection(Database& db,
                                                                                 const std::string& session_id);

Status delete_all_reflections(Database& db);

}  // namespace quorvin::storage
