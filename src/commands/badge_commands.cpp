#include "commands/commands.h"

namespace quorvin::commands {

// Scaffold until this area's commands land.
void register_badge_commands(bridge::CommandRegistry&, AppContext&) {}

}  // namespace quorvin::commands
