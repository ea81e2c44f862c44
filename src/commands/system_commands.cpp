/*
 * Answers three small queries: the platform name is copied at registration, while the clock is
 * kept by reference and read anew for each workday date.
 */
#include "commands/commands.h"
#include "support/uuid.h"

namespace quorvin::commands {

void register_system_commands(bridge::CommandRegistry& registry, AppContext& context) {
  registry.add("get_current_platform", {},
               [platform = context.platform](const bridge::Args&) -> Result { return platform; });

  registry.add("generate_uuid", {}, [](const bridge::Args&) -> Result { return new_uuid(); });

  registry.add("get_workday_date", {}, [&clock = context.clock](const bridge::Args&) -> Result {
    return workday_date(clock.local_now());
  });
}

}  // namespace quorvin::commands
