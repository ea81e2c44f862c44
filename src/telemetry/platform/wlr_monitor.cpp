#include "telemetry/platform/wlr_monitor.h"

#include <chrono>

#include "telemetry/browser_tabs.h"
#include "telemetry/desktop_entries.h"
#include "telemetry/telemetry_log.h"

namespace quorvin::telemetry {

namespace {

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

WindowFacts wlr_window_facts(const WlrToplevel& toplevel) {
  WindowFacts facts;
  facts.window = static_cast<std::uint32_t>(toplevel.handle);
  facts.title = toplevel.title;
  facts.instance = toplevel.app_id;
  facts.wm_class = toplevel.app_id;
  facts.pid = toplevel.pid;
  return facts;
}

WlrMonitor::WlrMonitor(std::shared_ptr<WlrDesktop> desktop, std::shared_ptr<AppResolver> resolver,
                       std::shared_ptr<companion::CompanionHub> companions, std::shared_ptr<WaylandIdle> idle,
                       std::string idle_error)
    : desktop_(std::move(desktop)),
      resolver_(std::move(resolver)),
      front_(std::move(companions)),
      idle_(std::move(idle)),
      idle_error_(std::move(idle_error)) {
  if (!resolver_) resolver_ = std::make_shared<AppResolver>();
}

tl::expected<ActiveAppInfo, std::string> WlrMonitor::get_frontmost_app() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!desktop_->healthy()) return tl::unexpected<std::string>("Lost the connection to the Wayland compositor");
  auto front = desktop_->active();
  if (!front) {
    // Nothing activated: the desktop itself (an empty workspace) is in front.
    front_.forget();
    return tl::unexpected<std::string>("No window is active");
  }
  return front_.sample(*resolver_, wlr_window_facts(*front), now_ms());
}

tl::expected<std::uint64_t, std::string> WlrMonitor::get_idle_time_seconds() {
  // Whole seconds, 0 until a second without input has passed (see
  // WaylandIdle for how the figure is made from idled/resumed events).
  if (!idle_) return tl::unexpected<std::string>(idle_error_);
  return idle_->idle_seconds();
}

bool WlrMonitor::is_browser(const std::optional<std::string>& bundle_id) const { return is_linux_browser(bundle_id); }

std::optional<BrowserTabInfo> WlrMonitor::get_browser_tab(const std::optional<std::string>& bundle_id) {
  // Without sway's IPC there is no pid, and the companion is matched by the
  // browser's name alone.
  return front_.tab(bundle_id);
}

std::shared_ptr<void> WlrMonitor::watch_changes(std::function<void()> changed) {
  return front_.watch(desktop_->watch(changed), changed);
}

WlrAppControl::WlrAppControl(std::shared_ptr<WlrDesktop> desktop, std::shared_ptr<ProcessRunner> runner,
                             std::shared_ptr<AppResolver> resolver,
                             std::shared_ptr<companion::CompanionHub> companions)
    : LinuxAppControl(std::move(runner), std::move(resolver), std::move(companions), kAnswerTimeout),
      desktop_(std::move(desktop)) {}

Result WlrAppControl::focus_app(const std::string& app_name) {
  log_line("[Telemetry] Focusing app: " + app_name);
  if (!desktop_->healthy()) return fail("Lost the connection to the Wayland compositor");
  for (const auto& toplevel : desktop_->toplevels()) {
    if (!resolver_->matches(wlr_window_facts(toplevel), app_name)) continue;
    if (desktop_->activate(toplevel.handle)) {
      log_line("[Telemetry] Successfully focused: " + app_name);
      return true;
    }
  }
  return focus_by_launching(app_name);
}

Result WlrAppControl::minimize_app(const std::string& app_name) {
  log_line("[Telemetry] Minimizing app: " + app_name);
  if (!desktop_->healthy()) return fail("Lost the connection to the Wayland compositor");
  bool matched = false;
  bool minimized = false;
  for (const auto& toplevel : desktop_->toplevels()) {
    if (!resolver_->matches(wlr_window_facts(toplevel), app_name)) continue;
    matched = true;
    auto answer = desktop_->minimize(toplevel.handle, kAnswerTimeout);
    if (!answer) return fail(answer.error());
    minimized = *answer || minimized;
  }
  if (!matched) {
    log_line("[Telemetry] Failed to minimize " + app_name + ": no window");
    return false;
  }
  if (!minimized) {
    log_line("[Telemetry] Failed to minimize " + app_name + ": the compositor has no minimised state");
    return fail("This compositor has no minimised state (sway ignores the request), so " + app_name +
                " stays where it is");
  }
  log_line("[Telemetry] Successfully minimized: " + app_name);
  return true;
}

}  // namespace quorvin::telemetry
