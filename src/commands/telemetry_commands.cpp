/*
 * Registers the commands that run a session's monitor and those that act on installed
 * applications. The start, stop and running commands share one TelemetryState and take its mutex,
 * so at most one monitor is stored at a time. The application commands share a process runner and
 * one app control made at registration. Probe and runner come from the context, or from the
 * factory when the host gave none.
 */
#include <memory>
#include <mutex>

#include "commands/commands.h"
#include "telemetry/app_control.h"
#include "telemetry/installed_apps.h"
#include "telemetry/platform/factory.h"
#include "telemetry/telemetry_log.h"
#include "telemetry/telemetry_monitor.h"

namespace quorvin::commands {

namespace {

using telemetry::log_line;

// The running session's monitor, alive as long as the registry. Dropping it
// (at exit) stops its loop.
struct TelemetryState {
  std::mutex mutex;
  std::unique_ptr<telemetry::TelemetryMonitor> monitor;
};

// Each item is written as a JSON string, so a comma or quote inside a name cannot be mistaken for
// the end of an item. Two items a and b give ["a", "b"]; an empty list gives [].
std::string format_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += Json(items[i]).dump();
  }
  return out + "]";
}

constexpr const char* kSeparator = "[Telemetry] ========================================";

void register_monitor_commands(bridge::CommandRegistry& registry, AppContext& context,
                               std::shared_ptr<telemetry::PlatformMonitor> probe) {
  // The three handlers below own this state together; it goes when the last of them is dropped.
  auto state = std::make_shared<TelemetryState>();

  registry.add(
      "start_telemetry_monitor",
      {{"sessionId", bridge::ArgType::String},
       {"whitelistedApps", bridge::ArgType::StringArray},
       {"whitelistedDomains", bridge::ArgType::StringArray}},
      [state, probe, &context](const bridge::Args& args) -> Result {
        std::string session_id = args.string("sessionId");
        telemetry::TelemetryConfig config;
        config.whitelisted_apps = args.strings("whitelistedApps");
        config.whitelisted_domains = args.strings("whitelistedDomains");
        log_line(kSeparator);
        log_line("[Telemetry] Starting monitor for session: " + session_id);
        log_line("[Telemetry] Whitelisted apps: " + format_list(config.whitelisted_apps));
        log_line("[Telemetry] Whitelisted domains: " + format_list(config.whitelisted_domains));
        log_line("[Telemetry] Config created");
        // Emitter and monitor are built before the lock is taken, so a stop or a running check
        // waits only for the swap below.
        auto emitter = std::make_shared<telemetry::TelemetryEventEmitter>(context.clock);
        emitter->set_app_handle(&context.events);
        log_line("[Telemetry] Event emitter created and app handle set");
        auto monitor = std::make_unique<telemetry::TelemetryMonitor>(emitter, probe, context.platform);
        log_line("[Telemetry] Monitor instance created");
        {
          // The lock covers stop, drop, start and store as one step. If two starts arrive
          // together, the second finds the first one's monitor and ends it, instead of both
          // storing over each other.
          std::lock_guard<std::mutex> lock(state->mutex);
          // A monitor still running belongs to an earlier session: end it
          // first, so no loop goes on emitting under the old session id.
          if (state->monitor) state->monitor->stop_session();
          state->monitor.reset();
          // The monitor is stored only once it has started. If this call throws, the slot is
          // already empty and the local pointer destroys the new monitor. The config is moved away
          // here, which is why it is logged earlier.
          monitor->start_session(session_id, std::move(config));
          log_line("[Telemetry] Session started on monitor");
          state->monitor = std::move(monitor);
        }
        log_line("[Telemetry] ✅ Monitor started successfully for: " + session_id);
        log_line(kSeparator);
        return nullptr;
      },
      bridge::Dispatch::Async);

  registry.add(
      "stop_telemetry_monitor", {},
      [state](const bridge::Args&) -> Result {
        log_line("[Telemetry] Stopping monitor");
        {
          std::lock_guard<std::mutex> lock(state->mutex);
          // Stopping when nothing is stored is no error: both lines do nothing and the command
          // still succeeds.
          if (state->monitor) state->monitor->stop_session();
          state->monitor.reset();
        }
        log_line("[Telemetry] Monitor stopped");
        return nullptr;
      },
      bridge::Dispatch::Async);

  registry.add(
      "is_telemetry_running", {},
      [state](const bridge::Args&) -> Result {
        std::lock_guard<std::mutex> lock(state->mutex);
        // A stored monitor is not enough: one that reports it is no longer running gives false, as
        // does an empty slot.
        return state->monitor != nullptr && state->monitor->is_running();
      },
      bridge::Dispatch::Async);
}

void register_app_commands(bridge::CommandRegistry& registry, AppContext& context,
                           std::shared_ptr<telemetry::ProcessRunner> runner) {
  std::string platform = context.platform;

  registry.add("get_system_apps", {}, [runner, platform](const bridge::Args&) -> Result {
    log_line("[Telemetry] Getting installed apps...");
    auto apps = telemetry::get_installed_apps(platform, *runner);
    log_line("[Telemetry] Found " + std::to_string(apps.size()) + " installed apps");
    return Json(apps);
  });

  registry.add("get_system_browsers", {}, [runner, platform](const bridge::Args&) -> Result {
    log_line("[Telemetry] Getting installed browsers...");
    std::vector<telemetry::InstalledApp> browsers;
    // This filters the same list get_system_apps returns, so a browser appears in both answers.
    // The list is asked for again on each call.
    for (auto& app : telemetry::get_installed_apps(platform, *runner)) {
      if (app.is_browser) browsers.push_back(std::move(app));
    }
    log_line("[Telemetry] Found " + std::to_string(browsers.size()) + " browsers");
    return Json(browsers);
  });

  // The four commands below share this control and pass its result on unchanged, errors included.
  auto control = telemetry::create_app_control(platform, runner);
  registry.add("focus_app", {{"appName", bridge::ArgType::String}},
               [control](const bridge::Args& args) { return control->focus_app(args.string("appName")); });
  registry.add("minimize_app", {{"appName", bridge::ArgType::String}},
               [control](const bridge::Args& args) { return control->minimize_app(args.string("appName")); });
  registry.add("close_browser_tab", {{"browserName", bridge::ArgType::String}}, [control](const bridge::Args& args) {
    return control->close_browser_tab(args.string("browserName"));
  });
  // "Return to Work" from a site brings back the browser's last work tab, so
  // the user does not land on whatever tab the browser shows (the site itself,
  // when that browser was also the last work application).
  registry.add("activate_browser_tab", {{"browserName", bridge::ArgType::String}, {"domain", bridge::ArgType::String}},
               [control](const bridge::Args& args) {
                 return control->activate_browser_tab(args.string("browserName"), args.string("domain"));
               });
}

}  // namespace

void register_telemetry_commands(bridge::CommandRegistry& registry, AppContext& context) {
  auto probe = context.monitor ? context.monitor : telemetry::create_platform_monitor(context.platform);
  // A runner made here is not written back to the context, so other command groups that find none
  // there create their own.
  auto runner = context.processes ? context.processes : telemetry::create_process_runner();
  register_monitor_commands(registry, context, probe);
  register_app_commands(registry, context, runner);
}

}  // namespace quorvin::commands
