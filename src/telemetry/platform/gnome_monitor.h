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
#include "telemetry/platform/backend_choice.h"
#include "telemetry/platform/gnome_shell_watch.h"
#include "telemetry/platform/linux_app_control.h"
#include "telemetry/platform/platform_monitor.h"

namespace quorvin::telemetry {

// The setup step GNOME needs, as the setup screen's button calls it.
inline constexpr const char* kInstallGnomeExtensionCommand = "install_gnome_extension";
inline constexpr const char* kInstallGnomeExtensionLabel = "Install the GNOME extension";

// The facts the resolver matches for a GNOME window: the Wayland app id
// stands where an X11 window's class stands, and the Flatpak or GApplication
// id, being a desktop-file id, where its instance name stands.
WindowFacts gnome_window_facts(const GnomeWindow& window);

// The probe of GNOME Shell, through Quorvin's Shell extension: the focused
// window as the extension last pushed it, named through the desktop entries
// exactly as on X11; idle time from Mutter's idle monitor. Until the
// extension runs, samples say so and status() offers the step that
// installs it; the status turns ready by itself once the extension speaks.
class GnomeMonitor final : public PlatformMonitor {
 public:
  GnomeMonitor(std::shared_ptr<GnomeShellWatch> watch, std::shared_ptr<AppResolver> resolver = nullptr,
               std::shared_ptr<companion::CompanionHub> companions = nullptr);

  tl::expected<ActiveAppInfo, std::string> get_frontmost_app() override;
  tl::expected<std::uint64_t, std::string> get_idle_time_seconds() override;
  std::string platform_name() const override { return "linux-wayland"; }
  std::string backend_name() const override { return "gnome"; }
  MonitorStatus status() const override;
  // Asks the shell again whether the extension runs, and looks again at
  // whether it is installed.
  void recheck() override;
  bool is_browser(const std::optional<std::string>& bundle_id) const override;
  std::optional<BrowserTabInfo> get_browser_tab(const std::optional<std::string>& bundle_id) override;
  std::shared_ptr<void> watch_changes(std::function<void()> changed) override;

 private:
  std::shared_ptr<GnomeShellWatch> watch_;
  std::shared_ptr<AppResolver> resolver_;
  CompanionFront front_;
  std::mutex mutex_;
  // Whether the extension is installed and enabled, looked up once per
  // recheck: the loop reads the status at every sample while it is not
  // ready, and the lookup asks GNOME's settings store.
  mutable std::mutex installed_mutex_;
  mutable std::optional<bool> installed_;
};

// The status of a GNOME session by what the watch sees; `installed` says
// whether the extension is installed and enabled (only a log-in missing).
MonitorStatus gnome_status(const GnomeShellWatch& watch, bool installed);

// App control on GNOME Shell through the extension: brings forward the most
// recently used window of the application, minimises all of its windows; a
// focus request for an application without a window launches its desktop
// entry, as on X11.
class GnomeAppControl final : public LinuxAppControl {
 public:
  static constexpr std::chrono::milliseconds kAnswerTimeout{1000};

  GnomeAppControl(std::shared_ptr<GnomeShellWatch> watch, std::shared_ptr<ProcessRunner> runner,
                  std::shared_ptr<AppResolver> resolver = nullptr,
                  std::shared_ptr<companion::CompanionHub> companions = nullptr);

  Result focus_app(const std::string& app_name) override;
  Result minimize_app(const std::string& app_name) override;

 private:
  std::shared_ptr<GnomeShellWatch> watch_;
};

// The one watch of this session's GNOME Shell that the probe and app control
// share; an error when the session bus cannot be reached.
tl::expected<std::shared_ptr<GnomeShellWatch>, std::string> shared_gnome_watch();

// The factory's and app control's ways in (see factory.cpp): never null.
std::shared_ptr<PlatformMonitor> create_gnome_monitor(const SessionOffer& offer);
std::shared_ptr<AppControl> create_gnome_app_control(const SessionOffer& offer, std::shared_ptr<ProcessRunner> runner);

}  // namespace quorvin::telemetry
