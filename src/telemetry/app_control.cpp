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

std::shared_ptr<AppControl> create_app_control(const std::string& platform, std::shared_ptr<ProcessRunner> runner) {
  if (platform == "macos") return std::make_shared<MacOSAppControl>(std::move(runner));
#ifdef QUORVIN_HAVE_X11
  if (platform == "linux-x11") {
    return std::make_shared<X11AppControl>(std::move(runner), "", nullptr, companion::shared_companion_hub());
  }
#endif
#ifdef QUORVIN_HAVE_WLROOTS
  if (platform == "linux-wayland") {
    // The same choice as the probe's (see factory.cpp for how a backend plugs
    // in): each backend's app control acts through what its probe reads.
    const SessionOffer offer = current_session_offer();
    switch (choose_backend(offer).backend) {
      case MonitorBackend::wlroots:
        if (auto desktop = shared_wlr_desktop()) {
          return std::make_shared<WlrAppControl>(*desktop, std::move(runner), nullptr,
                                                 companion::shared_companion_hub());
        }
        break;
#ifdef QUORVIN_HAVE_KWIN
      case MonitorBackend::kwin:
        // std::shared_ptr<AppControl> create_kwin_app_control(const SessionOffer&, std::shared_ptr<ProcessRunner>)
        return create_kwin_app_control(offer, std::move(runner));
#endif
#ifdef QUORVIN_HAVE_GNOME
      case MonitorBackend::gnome:
        // std::shared_ptr<AppControl> create_gnome_app_control(const SessionOffer&, std::shared_ptr<ProcessRunner>)
        return create_gnome_app_control(offer, std::move(runner));
#endif
      default:
        break;
    }
  }
#endif
  return std::make_shared<UnavailableAppControl>();
}

}  // namespace quorvin::telemetry
