#include "telemetry/platform/kwin_monitor.h"

#include <chrono>

#include "telemetry/browser_tabs.h"
#include "telemetry/companion/companion_service.h"
#include "telemetry/desktop_entries.h"
#include "telemetry/platform/kwin_idle.h"
#include "telemetry/platform/unavailable_monitor.h"
#include "telemetry/telemetry_log.h"

namespace quorvin::telemetry {

namespace {

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

constexpr const char* kKWinGone = "KWin is gone from the session bus";

}  // namespace

WindowFacts kwin_window_facts(const KWinWindow& window) {
  WindowFacts facts;
  facts.title = window.caption;
  facts.wm_class = window.resource_class;
  facts.instance = window.desktop_file ? window.desktop_file : window.resource_name;
  facts.pid = window.pid;
  return facts;
}

KWinMonitor::KWinMonitor(std::shared_ptr<KWinDesktop> desktop, std::shared_ptr<AppResolver> resolver,
                         std::shared_ptr<companion::CompanionHub> companions, IdleSource idle)
    : desktop_(std::move(desktop)),
      resolver_(std::move(resolver)),
      front_(std::move(companions)),
      idle_(std::move(idle)) {
  if (!resolver_) resolver_ = std::make_shared<AppResolver>();
}

tl::expected<ActiveAppInfo, std::string> KWinMonitor::get_frontmost_app() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!desktop_->healthy()) return tl::unexpected<std::string>(kKWinGone);
  auto front = desktop_->active();
  if (!front) {
    // Nothing active: the desktop itself (or the panel) is in front.
    front_.forget();
    return tl::unexpected<std::string>("No window is active");
  }
  return front_.sample(*resolver_, kwin_window_facts(*front), now_ms());
}

tl::expected<std::uint64_t, std::string> KWinMonitor::get_idle_time_seconds() {
  if (!idle_) return tl::unexpected<std::string>("KWin offers no idle protocol to this program");
  return idle_();
}

MonitorStatus KWinMonitor::status() const {
  if (desktop_->healthy()) return MonitorStatus{"kwin", MonitorStatus::State::ready, "", {}, {}};
  return MonitorStatus{"kwin", MonitorStatus::State::unavailable,
                       "KWin left the session bus, so the window in front is no longer seen", {}, {}};
}

bool KWinMonitor::is_browser(const std::optional<std::string>& bundle_id) const { return is_linux_browser(bundle_id); }

std::optional<BrowserTabInfo> KWinMonitor::get_browser_tab(const std::optional<std::string>& bundle_id) {
  return front_.tab(bundle_id);
}

std::shared_ptr<void> KWinMonitor::watch_changes(std::function<void()> changed) {
  return front_.watch(desktop_->watch(changed), changed);
}

KWinAppControl::KWinAppControl(KWinDesktopSource desktop, std::shared_ptr<ProcessRunner> runner,
                               std::shared_ptr<AppResolver> resolver,
                               std::shared_ptr<companion::CompanionHub> companions)
    : LinuxAppControl(std::move(runner), std::move(resolver), std::move(companions), kAnswerTimeout),
      desktop_(std::move(desktop)) {}

Result KWinAppControl::focus_app(const std::string& app_name) {
  log_line("[Telemetry] Focusing app: " + app_name);
  auto desktop = desktop_();
  if (!desktop) return fail(desktop.error());
  if (!(*desktop)->healthy()) return fail(kKWinGone);
  // The app's window the user was in last comes first.
  for (const auto& window : (*desktop)->windows()) {
    if (!resolver_->matches(kwin_window_facts(window), app_name)) continue;
    auto outcome = (*desktop)->activate(window.handle, kAnswerTimeout);
    if (!outcome) return fail(outcome.error());
    if (outcome->found && outcome->active) {
      log_line("[Telemetry] Successfully focused: " + app_name);
      return true;
    }
  }
  return focus_by_launching(app_name);
}

Result KWinAppControl::minimize_app(const std::string& app_name) {
  log_line("[Telemetry] Minimizing app: " + app_name);
  auto desktop = desktop_();
  if (!desktop) return fail(desktop.error());
  if (!(*desktop)->healthy()) return fail(kKWinGone);
  bool matched = false;
  bool all_minimized = true;
  for (const auto& window : (*desktop)->windows()) {
    if (!resolver_->matches(kwin_window_facts(window), app_name)) continue;
    matched = true;
    auto outcome = (*desktop)->minimize(window.handle, kAnswerTimeout);
    if (!outcome) return fail(outcome.error());
    // A window closed meanwhile is hidden too.
    if (outcome->found && !outcome->minimized) all_minimized = false;
  }
  if (!matched) {
    log_line("[Telemetry] Failed to minimize " + app_name + ": no window");
    return false;
  }
  if (!all_minimized) {
    // KWin refuses to minimise some windows (a dialog of a modal parent, a
    // window that is not minimisable).
    log_line("[Telemetry] Failed to minimize " + app_name + ": KWin kept a window shown");
    return false;
  }
  log_line("[Telemetry] Successfully minimized: " + app_name);
  return true;
}

tl::expected<std::shared_ptr<KWinDesktop>, std::string> shared_kwin_desktop() {
  static std::mutex mutex;
  static std::shared_ptr<KWinDesktop> desktop;
  std::lock_guard<std::mutex> lock(mutex);
  if (desktop && desktop->healthy()) return desktop;
  // The old watch must leave the bus name before a new one can take it.
  desktop.reset();
  KWinWatchOptions options;
  options.script = kwin_watch_script();
  auto connected = KWinDesktop::connect(options);
  if (!connected) return tl::unexpected<std::string>(connected.error());
  desktop = *connected;
  log_line("[Telemetry Loop] KWin " + std::to_string(desktop->kwin_version()) + " runs the window script " +
           options.script.string());
  return desktop;
}

std::shared_ptr<PlatformMonitor> create_kwin_monitor(const SessionOffer&) {
  const std::string platform = "linux-wayland";
  auto desktop = shared_kwin_desktop();
  if (!desktop) {
    warn_line("[Telemetry Loop] " + desktop.error());
    return std::make_shared<UnavailableMonitor>(
        platform, MonitorStatus{"kwin", MonitorStatus::State::unavailable, desktop.error(), {}, {}});
  }
  IdleSource idle;
  if (auto idle_watch = WaylandIdle::connect()) {
    idle = [watch = *idle_watch] { return watch->idle_seconds(); };
  } else {
    warn_line("[Telemetry Loop] No idle time on this KWin: " + idle_watch.error());
  }
  companion::start_companion_listener();
  return std::make_shared<KWinMonitor>(*desktop, nullptr, companion::shared_companion_hub(), std::move(idle));
}

std::shared_ptr<AppControl> create_kwin_app_control(const SessionOffer&, std::shared_ptr<ProcessRunner> runner) {
  return std::make_shared<KWinAppControl>(shared_kwin_desktop, std::move(runner), nullptr,
                                          companion::shared_companion_hub());
}

}  // namespace quorvin::telemetry
