#pragma once

#include "bridge/result.h"
#include "storage/database.h"

namespace quorvin::storage {

// Brings a freshly opened connection's schema up to the current version (2),
// creating the telemetry tables on the way. The error text is the one start-up
// reports inside its fatal message.
Status migrate(Database& db);

// Reads the stored schema version; an unreadable version counts as 0.
int schema_version(Database& db);

}  // namespace quorvin::storage
