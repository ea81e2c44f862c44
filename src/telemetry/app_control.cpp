#include "telemetry/app_control.h"

#ifdef QUORVIN_HAVE_X11
#include "telemetry/companion/companion_service.h"
#include "telemetry/platform/x11_app_control.h"
#endif
#ifdef QUORVIN_HAVE_WLROOTS
#include "telemetry/platform/factory.h"
#include "telemetry/platform/wlr_monitor.h"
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
  if (platform == "linux-wayland" && choose_backend(current_session_offer()).backend == MonitorBackend::wlroots) {
    if (auto desktop = shared_wlr_desktop()) {
      return std::make_shared<WlrAppControl>(*desktop, std::move(runner), nullptr, companion::shared_companion_hub());
    }
  }
#endif
  return std::make_shared<UnavailableAppControl>();
}

}  // namespace quorvin::telemetry
