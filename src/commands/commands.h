#pragma once

#include "bridge/command_registry.h"
#include "context/app_context.h"

namespace quorvin::commands {

// Each area registers its own commands next to their handlers.
void register_window_commands(bridge::CommandRegistry& registry, AppContext& context);
void register_system_commands(bridge::CommandRegistry& registry, AppContext& context);
void register_data_commands(bridge::CommandRegistry& registry, AppContext& context);
void register_telemetry_commands(bridge::CommandRegistry& registry, AppContext& context);
void register_permission_commands(bridge::CommandRegistry& registry, AppContext& context);
void register_gnome_extension_commands(bridge::CommandRegistry& registry, AppContext& context);
void register_badge_commands(bridge::CommandRegistry& registry, AppContext& context);

// Every command the page may call.
void register_all_commands(bridge::CommandRegistry& registry, AppContext& context);

}  // namespace quorvin::commands
