#include "commands/commands.h"
#include "permissions/permission_state.h"
#include "telemetry/platform/factory.h"

namespace quorvin::commands {

namespace {

std::shared_ptr<telemetry::ProcessRunner> runner_of(AppContext& context) {
  return context.processes ? context.processes : telemetry::create_process_runner();
}

}  // namespace

void register_permission_commands(bridge::CommandRegistry& registry, AppContext& context) {
  auto runner = runner_of(context);
  std::string platform = context.platform;

  registry.add("check_permissions", {}, [runner, platform](const bridge::Args&) -> Result {
    return Json(permissions::get_permission_state(platform, *runner));
  });

  registry.add("are_all_permissions_granted", {}, [runner, platform](const bridge::Args&) -> Result {
    return permissions::are_permissions_granted(platform, *runner);
  });

  registry.add("open_system_permissions", {}, [runner, platform](const bridge::Args&) -> Result {
    if (auto opened = permissions::open_accessibility_settings(platform, *runner); !opened) {
      return fail(opened.error());
    }
    return nullptr;
  });

  registry.add("request_permission", {{"permissionType", bridge::ArgType::String}},
               [runner, platform](const bridge::Args& args) -> Result {
                 std::string kind = args.string("permissionType");
                 if (kind != "accessibility") return fail("Unknown permission type: " + kind);
                 if (auto opened = permissions::open_accessibility_settings(platform, *runner); !opened) {
                   return fail(opened.error());
                 }
                 return nullptr;
               });
}

}  // namespace quorvin::commands
