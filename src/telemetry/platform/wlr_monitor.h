#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "telemetry/app_control.h"
#include "telemetry/companion/companion_hub.h"
#include "telemetry/platform/app_resolver.h"
#include "telemetry/platform/companion_front.h"
#include "telemetry/platform/kwin_idle.h"
#include "telemetry/platform/linux_app_control.h"
#include "telemetry/platform/platform_monitor.h"
#include "telemetry/platform/wlr_desktop.h"

namespace quorvin::telemetry {

// The facts the resolver matches for a toplevel: its app id stands where an
// X11 window's class and instance stand.
WindowFacts wlr_window_facts(const WlrToplevel& toplevel);

// The probe of a wlroots compositor (sway and its family): the activated
// toplevel's app id and title, as the desktop's watch thread last saw them,
// named through the desktop entries exactly as on X11. A sample asks the
// compositor nothing; the watch pushes every change.
class WlrMonitor final : public PlatformMonitor {
 public:
  // Idle time comes from `idle`, the compositor's idle notifications on a
  // connection of their own; without one, idle samples answer `idle_error`.
  WlrMonitor(std::shared_ptr<WlrDesktop> desktop, std::shared_ptr<AppResolver> resolver = nullptr,
             std::shared_ptr<companion::CompanionHub> companions = nullptr,
             std::shared_ptr<WaylandIdle> idle = nullptr,
             std::string idle_error = "Idle time is not read from this Wayland compositor");

  tl::expected<ActiveAppInfo, std::string> get_frontmost_app() override;
  tl::expected<std::uint64_t, std::string> get_idle_time_seconds() override;
  std::string platform_name() const override { return "linux-wayland"; }
  std::string backend_name() const override { return "wlroots"; }
  bool is_browser(const std::optional<std::string>& bundle_id) const override;
  std::optional<BrowserTabInfo> get_browser_tab(const std::optional<std::string>& bundle_id) override;
  std::shared_ptr<void> watch_changes(std::function<void()> changed) override;

 private:
  std::shared_ptr<WlrDesktop> desktop_;
  std::shared_ptr<AppResolver> resolver_;
  CompanionFront front_;
  std::shared_ptr<WaylandIdle> idle_;
  std::string idle_error_;
  std::mutex mutex_;
};

// App control on a wlroots compositor: activates and minimises toplevels by
// the names the probe reports; a focus request for an application without a
// window launches its desktop entry, as on X11.
class WlrAppControl final : public LinuxAppControl {
 public:
  static constexpr std::chrono::milliseconds kAnswerTimeout{1000};

  WlrAppControl(std::shared_ptr<WlrDesktop> desktop, std::shared_ptr<ProcessRunner> runner,
                std::shared_ptr<AppResolver> resolver = nullptr,
                std::shared_ptr<companion::CompanionHub> companions = nullptr);

  Result focus_app(const std::string& app_name) override;
  // True when the compositor reports the windows minimised. sway has no
  // minimised state and ignores the request: that is answered as an error
  // saying so, since nothing was hidden.
  Result minimize_app(const std::string& app_name) override;

 private:
  std::shared_ptr<WlrDesktop> desktop_;
};

}  // namespace quorvin::telemetry
