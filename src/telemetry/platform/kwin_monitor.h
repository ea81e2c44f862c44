#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "telemetry/app_control.h"
#include "telemetry/companion/companion_hub.h"
#include "telemetry/platform/app_resolver.h"
#include "telemetry/platform/companion_front.h"
#include "telemetry/platform/backend_choice.h"
#include "telemetry/platform/kwin_desktop.h"
#include "telemetry/platform/linux_app_control.h"
#include "telemetry/platform/platform_monitor.h"

namespace quorvin::telemetry {

// The facts the resolver matches for a KWin window: the resource class (the
// Wayland app id) stands where an X11 window's class stands, and KWin's own
// desktop-file guess, else the resource name, where its instance stands.
WindowFacts kwin_window_facts(const KWinWindow& window);

// Whole seconds since the last input, from the compositor's idle protocol.
using IdleSource = std::function<tl::expected<std::uint64_t, std::string>()>;

// The probe of KDE Plasma: the active window as KWin's watch script last
// reported it, named through the desktop entries exactly as on X11. A sample
// asks KWin nothing; the script pushes every change.
class KWinMonitor final : public PlatformMonitor {
 public:
  KWinMonitor(std::shared_ptr<KWinDesktop> desktop, std::shared_ptr<AppResolver> resolver = nullptr,
              std::shared_ptr<companion::CompanionHub> companions = nullptr, IdleSource idle = nullptr);

  tl::expected<ActiveAppInfo, std::string> get_frontmost_app() override;
  tl::expected<std::uint64_t, std::string> get_idle_time_seconds() override;
  std::string platform_name() const override { return "linux-wayland"; }
  std::string backend_name() const override { return "kwin"; }
  MonitorStatus status() const override;
  bool is_browser(const std::optional<std::string>& bundle_id) const override;
  std::optional<BrowserTabInfo> get_browser_tab(const std::optional<std::string>& bundle_id) override;
  std::shared_ptr<void> watch_changes(std::function<void()> changed) override;

 private:
  std::shared_ptr<KWinDesktop> desktop_;
  std::shared_ptr<AppResolver> resolver_;
  CompanionFront front_;
  IdleSource idle_;
  std::mutex mutex_;
};

// Connects to KWin's watch when first asked (a command, not start-up, loads
// the script for it); an error sentence when it cannot.
using KWinDesktopSource = std::function<tl::expected<std::shared_ptr<KWinDesktop>, std::string>()>;

// App control on KDE Plasma through the watch script: activates and
// minimises windows by the names the probe reports; a focus request for an
// application without a window launches its desktop entry, as on X11.
class KWinAppControl final : public LinuxAppControl {
 public:
  static constexpr std::chrono::milliseconds kAnswerTimeout{2000};

  KWinAppControl(KWinDesktopSource desktop, std::shared_ptr<ProcessRunner> runner,
                 std::shared_ptr<AppResolver> resolver = nullptr,
                 std::shared_ptr<companion::CompanionHub> companions = nullptr);

  Result focus_app(const std::string& app_name) override;
  // True when KWin reports every window of the application minimised.
  Result minimize_app(const std::string& app_name) override;

 private:
  KWinDesktopSource desktop_;
};

// The one watch of this process's KWin that the probe and app control share,
// with the script found by kwin_watch_script(); reconnects once KWin was
// restarted.
tl::expected<std::shared_ptr<KWinDesktop>, std::string> shared_kwin_desktop();

// The factory's KDE Plasma backend: the probe, or, when KWin's script cannot
// run, a probe whose status explains why.
std::shared_ptr<PlatformMonitor> create_kwin_monitor(const SessionOffer& offer);
std::shared_ptr<AppControl> create_kwin_app_control(const SessionOffer& offer, std::shared_ptr<ProcessRunner> runner);

}  // namespace quorvin::telemetry
