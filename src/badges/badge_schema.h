#pragma once

#include "bridge/result.h"
#include "storage/database.h"

namespace quorvin::badges {

// Creates the badge, streak, progress and lifetime-stat tables; idempotent.
// Fails with "Failed to create badge tables: " and the database's text.
Status init_badge_tables(storage::Database& db);

}  // namespace quorvin::badges
