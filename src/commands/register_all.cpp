/*
 * Fills one registry with the commands of each group. Some handlers keep a reference to the
 * context, so it must outlive the registry.
 */
#include "commands/commands.h"

namespace quorvin::commands {

void register_all_commands(bridge::CommandRegistry& registry, AppContext& context) {
  register_window_commands(registry, context);
  register_system_commands(registry, context);
  register_data_commands(registry, context);
  register_telemetry_commands(registry, context);
  register_permission_commands(registry, context);
  register_gnome_extension_commands(registry, context);
  register_badge_commands(registry, context);
}

}  // namespace quorvin::commands
