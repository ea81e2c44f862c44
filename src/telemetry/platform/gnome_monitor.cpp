#include "telemetry/platform/gnome_monitor.h"

#include <chrono>

#include "telemetry/browser_tabs.h"
#include "telemetry/companion/companion_service.h"
#include "telemetry/desktop_entries.h"
#include "telemetry/platform/gnome_extension.h"
#include "telemetry/platform/unavailable_monitor.h"
#include "telemetry/telemetry_log.h"

namespace quorvin::telemetry {

namespace {

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

constexpr const char* kNotRunning = "Quorvin's GNOME extension is not running";

}  // namespace

WindowFacts gnome_window_facts(const GnomeWindow& window) {
  WindowFacts facts;
  facts.window = static_cast<std::uint32_t>(window.handle);
  facts.title = window.title;
  facts.wm_class = window.wm_class ? window.wm_class : window.app_id;
  facts.instance = window.sandboxed_app_id ? window.sandboxed_app_id : window.app_id ? window.app_id : window.wm_class;
  facts.pid = window.pid;
  return facts;
}

MonitorStatus gnome_status(const GnomeShellWatch& watch, bool installed) {
  MonitorStatus status{"gnome", MonitorStatus::State::ready, "", {}, {}};
  if (!watch.healthy() || !watch.shell_present()) {
    status.state = MonitorStatus::State::unavailable;
    status.explanation =
        "GNOME Shell is not on the session bus any more, so Quorvin cannot see which window is in front.";
    return status;
  }
  if (watch.extension_running()) return status;
  status.state = MonitorStatus::State::needs_step;
  status.step_action = kInstallGnomeExtensionCommand;
  status.step_label = kInstallGnomeExtensionLabel;
  if (installed) {
    status.explanation =
        "Quorvin's GNOME extension is installed and enabled, but not running yet: GNOME loads it at your next "
        "log-in. Log out and back in, and Quorvin sees the window in front.";
  } else {
    status.explanation = std::string(kNotRunning) +
                         ", so Quorvin cannot see which window is in front. The button installs it and enables "
                         "it for you; GNOME loads it at your next log-in.";
  }
  return status;
}

GnomeMonitor::GnomeMonitor(std::shared_ptr<GnomeShellWatch> watch, std::shared_ptr<AppResolver> resolver,
                           std::shared_ptr<companion::CompanionHub> companions)
    : watch_(std::move(watch)), resolver_(std::move(resolver)), front_(std::move(companions)) {
  if (!resolver_) resolver_ = std::make_shared<AppResolver>();
}

tl::expected<ActiveAppInfo, std::string> GnomeMonitor::get_frontmost_app() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!watch_->healthy()) return tl::unexpected<std::string>("Lost the connection to the session bus");
  if (!watch_->shell_present()) return tl::unexpected<std::string>("GNOME Shell is not running");
  if (!watch_->extension_running()) return tl::unexpected<std::string>(kNotRunning);
  auto front = watch_->focused();
  if (!front) {
    // The overview or an empty workspace is in front.
    front_.forget();
    return tl::unexpected<std::string>("No window is active");
  }
  return front_.sample(*resolver_, gnome_window_facts(*front), now_ms());
}

tl::expected<std::uint64_t, std::string> GnomeMonitor::get_idle_time_seconds() {
  auto idle = watch_->idle_time_ms(std::chrono::milliseconds(1000));
  if (!idle) return tl::unexpected<std::string>("Cannot read GNOME's idle time: " + idle.error());
  return *idle / 1000;
}

MonitorStatus GnomeMonitor::status() const {
  if (watch_->extension_running()) return gnome_status(*watch_, true);
  bool installed;
  {
    std::lock_guard<std::mutex> lock(installed_mutex_);
    if (!installed_) {
      auto data_home = user_data_home();
      installed_ = data_home && gnome_extension_installed_and_enabled(*data_home);
    }
    installed = *installed_;
  }
  return gnome_status(*watch_, installed);
}

void GnomeMonitor::recheck() {
  {
    std::lock_guard<std::mutex> lock(installed_mutex_);
    installed_.reset();
  }
  // The extension says so when it is enabled; asking again costs nothing
  // and covers a word that was lost.
  watch_->recheck();
}

bool GnomeMonitor::is_browser(const std::optional<std::string>& bundle_id) const { return is_linux_browser(bundle_id); }

std::optional<BrowserTabInfo> GnomeMonitor::get_browser_tab(const std::optional<std::string>& bundle_id) {
  return front_.tab(bundle_id);
}

std::shared_ptr<void> GnomeMonitor::watch_changes(std::function<void()> changed) {
  return front_.watch(watch_->watch(changed), changed);
}

GnomeAppControl::GnomeAppControl(std::shared_ptr<GnomeShellWatch> watch, std::shared_ptr<ProcessRunner> runner,
                                 std::shared_ptr<AppResolver> resolver,
                                 std::shared_ptr<companion::CompanionHub> companions)
    : LinuxAppControl(std::move(runner), std::move(resolver), std::move(companions), kAnswerTimeout),
      watch_(std::move(watch)) {}

Result GnomeAppControl::focus_app(const std::string& app_name) {
  log_line("[Telemetry] Focusing app: " + app_name);
  if (!watch_->extension_running()) return fail(std::string(kNotRunning));
  auto windows = watch_->windows(kAnswerTimeout);
  if (!windows) return fail("GNOME Shell did not list its windows: " + windows.error());
  // The list is most recently used first: the window the user last had.
  for (const auto& window : *windows) {
    if (!resolver_->matches(gnome_window_facts(window), app_name)) continue;
    auto activated = watch_->activate(window.handle, kAnswerTimeout);
    if (!activated) return fail("GNOME Shell did not activate " + app_name + ": " + activated.error());
    if (*activated) {
      log_line("[Telemetry] Successfully focused: " + app_name);
      return true;
    }
  }
  return focus_by_launching(app_name);
}

Result GnomeAppControl::minimize_app(const std::string& app_name) {
  log_line("[Telemetry] Minimizing app: " + app_name);
  if (!watch_->extension_running()) return fail(std::string(kNotRunning));
  auto windows = watch_->windows(kAnswerTimeout);
  if (!windows) return fail("GNOME Shell did not list its windows: " + windows.error());
  bool matched = false;
  bool minimized = false;
  for (const auto& window : *windows) {
    if (!resolver_->matches(gnome_window_facts(window), app_name)) continue;
    matched = true;
    auto answer = watch_->minimize(window.handle, kAnswerTimeout);
    if (!answer) return fail("GNOME Shell did not minimise " + app_name + ": " + answer.error());
    minimized = *answer || minimized;
  }
  if (!matched) {
    log_line("[Telemetry] Failed to minimize " + app_name + ": no window");
    return false;
  }
  if (!minimized) {
    // A window that cannot be minimised (a dialog, say) stays in front.
    log_line("[Telemetry] Failed to minimize " + app_name + ": GNOME Shell kept its windows");
    return false;
  }
  log_line("[Telemetry] Successfully minimized: " + app_name);
  return true;
}

tl::expected<std::shared_ptr<GnomeShellWatch>, std::string> shared_gnome_watch() {
  static std::mutex mutex;
  static std::shared_ptr<GnomeShellWatch> watch;
  std::lock_guard<std::mutex> lock(mutex);
  if (watch && watch->healthy()) return watch;
  auto connected = GnomeShellWatch::connect();
  if (!connected) return tl::unexpected<std::string>(connected.error());
  watch = *connected;
  return watch;
}

std::shared_ptr<PlatformMonitor> create_gnome_monitor(const SessionOffer& offer) {
  (void)offer;
  auto watch = shared_gnome_watch();
  if (!watch) {
    warn_line("[Telemetry Loop] " + watch.error());
    return std::make_shared<UnavailableMonitor>(
        "linux-wayland", MonitorStatus{"gnome", MonitorStatus::State::unavailable,
                                       "Quorvin cannot reach GNOME Shell: " + watch.error(), {}, {}});
  }
  companion::start_companion_listener();
  auto monitor = std::make_shared<GnomeMonitor>(*watch, nullptr, companion::shared_companion_hub());
  const MonitorStatus status = monitor->status();
  if (!status.ready()) warn_line("[Telemetry Loop] " + status.explanation);
  return monitor;
}

std::shared_ptr<AppControl> create_gnome_app_control(const SessionOffer& offer, std::shared_ptr<ProcessRunner> runner) {
  (void)offer;
  auto watch = shared_gnome_watch();
  if (!watch) return std::make_shared<UnavailableAppControl>();
  return std::make_shared<GnomeAppControl>(*watch, std::move(runner), nullptr, companion::shared_companion_hub());
}

}  // namespace quorvin::telemetry
