#include "commands/commands.h"
#include "permissions/permission_state.h"
#include "telemetry/platform/backend_choice.h"
#include "telemetry/platform/factory.h"

namespace quorvin::commands {

namespace {

std::shared_ptr<telemetry::ProcessRunner> runner_of(AppContext& context) {
  return context.processes ? context.processes : telemetry::create_process_runner();
}

// The monitor's status on Wayland, asked afresh: a check is when the user
// says they took the step, so a backend not ready is looked for again now
// rather than at the next minute. A host without a probe answers what the
// choice alone can tell.
std::optional<telemetry::MonitorStatus> wayland_status(const std::shared_ptr<telemetry::PlatformMonitor>& monitor) {
  if (monitor) {
    monitor->recheck();
    return monitor->status();
  }
  const telemetry::BackendChoice choice = telemetry::choose_backend(telemetry::current_session_offer());
  if (choice.backend == telemetry::MonitorBackend::unavailable) {
    return telemetry::MonitorStatus{choice.name, telemetry::MonitorStatus::State::unavailable, choice.explanation,
                                    {}, {}};
  }
  return telemetry::MonitorStatus{choice.name, telemetry::MonitorStatus::State::ready, "", {}, {}};
}

std::optional<telemetry::MonitorStatus> status_for(const std::string& platform,
                                                   const std::shared_ptr<telemetry::PlatformMonitor>& monitor) {
  if (platform != "linux-wayland") return std::nullopt;
  return wayland_status(monitor);
}

}  // namespace

void register_permission_commands(bridge::CommandRegistry& registry, AppContext& context) {
  auto runner = runner_of(context);
  std::string platform = context.platform;
  auto monitor = context.monitor;

  registry.add("check_permissions", {}, [runner, platform, monitor](const bridge::Args&) -> Result {
    return Json(permissions::get_permission_state(platform, *runner, status_for(platform, monitor)));
  });

  registry.add("are_all_permissions_granted", {}, [runner, platform, monitor](const bridge::Args&) -> Result {
    return permissions::are_permissions_granted(platform, *runner, status_for(platform, monitor));
  });

  // Which backend watches the desktop, beside get_current_platform (whose
  // answer stays the bare platform text its callers compare).
  registry.add("get_monitor_status", {}, [platform, monitor](const bridge::Args&) -> Result {
    if (auto status = status_for(platform, monitor)) return Json(*status);
    if (monitor) return Json(monitor->status());
    return Json(telemetry::MonitorStatus{platform == "linux-x11" ? "x11" : platform,
                                         telemetry::MonitorStatus::State::ready, "", {}, {}});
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
