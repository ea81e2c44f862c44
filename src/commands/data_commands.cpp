/*
 * Registers the data commands area by area on one registry; the handlers keep a reference to the
 * context, so it must outlive every call to them.
 */
#include "commands/commands.h"
#include "commands/data_command_support.h"

namespace quorvin::commands {

void register_data_commands(bridge::CommandRegistry& registry, AppContext& context) {
  data::register_session_commands(registry, context);
  data::register_calibration_commands(registry, context);
  data::register_profile_commands(registry, context);
  data::register_reset_commands(registry, context);
  data::register_parking_lot_commands(registry, context);
  data::register_telemetry_stats_commands(registry, context);
}

}  // namespace quorvin::commands
