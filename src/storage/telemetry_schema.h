#pragma once

#include "bridge/result.h"
#include "storage/database.h"

namespace quorvin::storage {

// Creates the telemetry event and per-session statistics tables; safe to run
// at every start. The error is the database's own text.
Status create_telemetry_tables(storage::Database& db);

}  // namespace quorvin::storage
