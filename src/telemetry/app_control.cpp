#include "telemetry/app_control.h"

#ifdef QUORVIN_HAVE_X11
#include "telemetry/companion/companion_service.h"
#include "telemetry/platform/x11_app_control.h"
#endif
#ifdef QUORVIN_HAVE_WLROOTS
#include "telemetry/platform/factory.h"
#include "telemetry/platform/wlr_monitor.h"
#endif
#ifdef QUORVIN_HAVE_KWIN
#include "telemetry/platform/kwin_monitor.h"
#endif
#ifdef QUORVIN_HAVE_GNOME
#include "telemetry/platform/gnome_monitor.h"
#endif

namespace quorvin::telemetry {

RecheckingAppControl::RecheckingAppControl(Factory factory, Now now, std::chrono::steady_clock::duration period)
    : factory_(std::move(factory)), now_(std::move(now)), period_(period) {
  inner_ = factory_();
  last_try_ = now_();
}

std::shared_ptr<AppControl> RecheckingAppControl::current() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!inner_ && now_() - last_try_ >= period_) {
    last_try_ = now_();
    inner_ = factory_();
  }
  return inner_;
}

Result RecheckingAppControl::focus_app(const std::string& app_name) {
  auto inner = current();
  return inner ? inner->focus_app(app_name) : Result(false);
}

Result RecheckingAppControl::minimize_app(const std::string& app_name) {
  auto inner = current();
  return inner ? inner->minimize_app(app_name) : Result(false);
}

Result RecheckingAppControl::close_browser_tab(const std::string& browser_name) {
  auto inner = current();
  return inner ? inner->close_browser_tab(browser_name) : Result(false);
}

Result RecheckingAppControl::activate_browser_tab(const std::string& browser_name, const std::string& domain) {
  auto inner = current();
  return inner ? inner->activate_browser_tab(browser_name, domain) : Result(false);
}

namespace {

#ifdef QUORVIN_HAVE_WLROOTS
// The control of the backend the session offers now; null when none.
std::shared_ptr<AppControl> wayland_app_control(const std::shared_ptr<ProcessRunner>& runner) {
  // The same choice as the probe's (see factory.cpp for how a backend plugs
  // in): each backend's app control acts through what its probe reads.
  const SessionOffer offer = current_session_offer();
  switch (choose_backend(offer).backend) {
    case MonitorBackend::wlroots:
      if (auto desktop = shared_wlr_desktop()) {
        return std::make_shared<WlrAppControl>(*desktop, runner, nullptr, companion::shared_companion_hub());
      }
      break;
#ifdef QUORVIN_HAVE_KWIN
    case MonitorBackend::kwin:
      // std::shared_ptr<AppControl> create_kwin_app_control(const SessionOffer&, std::shared_ptr<ProcessRunner>)
      return create_kwin_app_control(offer, runner);
#endif
#ifdef QUORVIN_HAVE_GNOME
    case MonitorBackend::gnome:
      // std::shared_ptr<AppControl> create_gnome_app_control(const SessionOffer&, std::shared_ptr<ProcessRunner>)
      return create_gnome_app_control(offer, runner);
#endif
    default:
      break;
  }
  return nullptr;
}
#endif

}  // namespace

std::shared_ptr<AppControl> create_app_control(const std::string& platform, std::shared_ptr<ProcessRunner> runner) {
  if (platform == "macos") return std::make_shared<MacOSAppControl>(std::move(runner));
#ifdef QUORVIN_HAVE_X11
  if (platform == "linux-x11") {
    return std::make_shared<X11AppControl>(std::move(runner), "", nullptr, companion::shared_companion_hub());
  }
#endif
#ifdef QUORVIN_HAVE_WLROOTS
  if (platform == "linux-wayland") {
    return std::make_shared<RecheckingAppControl>([runner] { return wayland_app_control(runner); },
                                                  [] { return std::chrono::steady_clock::now(); });
  }
#endif
  return std::make_shared<UnavailableAppControl>();
}

}  // namespace quorvin::telemetry
