#pragma once

#include "bridge/result.h"
#include "storage/database.h"
#include "support/clock.h"

namespace quorvin::storage {

// Brings a freshly opened connection's schema up to the current version (3),
// creating the telemetry tables on the way. The error text is the one start-up
// reports inside its fatal message. Migration 3 fills the session outcomes of
// sessions completed before it from what the store already holds; `clock`
// places their starts on their workdays (the system clock without one).
Status migrate(Database& db);
Status migrate(Database& db, const Clock& clock);

inline constexpr int kSchemaVersion = 3;

// Reads the stored schema version; an unreadable version counts as 0.
int schema_version(Database& db);

}  // namespace quorvin::storage
