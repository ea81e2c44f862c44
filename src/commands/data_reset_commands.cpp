#include "commands/data_command_support.h"
#include "storage/calibration_store.h"
#include "storage/parking_lot_store.h"
#include "storage/recovery_store.h"
#include "storage/reflection_store.h"
#include "storage/session_store.h"
#include "storage/user_store.h"

namespace quorvin::commands::data {

namespace {

// Deletes the user's records in dependency order, stopping at the first
// failure; steps already done stay done. Sessions take their telemetry rows
// with them through the foreign keys; badges, streaks and lifetime counters
// are not the user's records and stay.
Status reset_all_data(storage::Database& db) {
  using Step = Status (*)(storage::Database&);
  constexpr Step kSteps[] = {
      storage::delete_all_reflections, storage::delete_all_parking_lot_items, storage::delete_all_sessions,
      storage::delete_all_calibrations, storage::clear_recovery_data,          storage::clear_user,
  };
  for (Step step : kSteps) {
    if (auto done = step(db); !done) return done;
  }
  return {};
}

}  // namespace

void register_reset_commands(bridge::CommandRegistry& registry, AppContext& context) {
  registry.add("reset_all_data", {}, [&context](const bridge::Args&) -> Result {
    return with_database(context, [&](storage::Database& db) { return to_result(reset_all_data(db)); });
  });
}

}  // namespace quorvin::commands::data
