#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "telemetry/app_control.h"
#include "telemetry/companion/companion_hub.h"
#include "telemetry/platform/app_resolver.h"

namespace quorvin::telemetry {

// What the app controls of the Linux desktops (X11, wlroots, KWin, GNOME)
// share: applications are named through the same desktop entries, one
// without a window is launched from its entry, and browser tabs are acted on
// by the browser's companion, whatever the window system.
class LinuxAppControl : public AppControl {
 public:
  Result close_browser_tab(const std::string& browser_name) final;
  Result activate_browser_tab(const std::string& browser_name, const std::string& domain) final;

 protected:
  // A null `resolver` reads this user's desktop entries; `tab_timeout` is how
  // long a companion has to answer.
  LinuxAppControl(std::shared_ptr<ProcessRunner> runner, std::shared_ptr<AppResolver> resolver,
                  std::shared_ptr<companion::CompanionHub> companions, std::chrono::milliseconds tab_timeout);

  // A focus request that found no window: launches the application's entry.
  Result focus_by_launching(const std::string& app_name);

  std::shared_ptr<AppResolver> resolver_;

 private:
  std::shared_ptr<ProcessRunner> runner_;
  std::shared_ptr<companion::CompanionHub> companions_;
  std::chrono::milliseconds tab_timeout_;
};

}  // namespace quorvin::telemetry
