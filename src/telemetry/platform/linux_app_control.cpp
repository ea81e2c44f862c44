#include "telemetry/platform/linux_app_control.h"

#include "telemetry/companion/companion_tabs.h"

namespace quorvin::telemetry {

LinuxAppControl::LinuxAppControl(std::shared_ptr<ProcessRunner> runner, std::shared_ptr<AppResolver> resolver,
                                 std::shared_ptr<companion::CompanionHub> companions,
                                 std::chrono::milliseconds tab_timeout)
    : resolver_(std::move(resolver)),
      runner_(std::move(runner)),
      companions_(std::move(companions)),
      tab_timeout_(tab_timeout) {
  if (!resolver_) resolver_ = std::make_shared<AppResolver>();
}

Result LinuxAppControl::focus_by_launching(const std::string& app_name) {
  return launch_to_focus(*resolver_, runner_.get(), app_name);
}

Result LinuxAppControl::close_browser_tab(const std::string& browser_name) {
  return companion::close_tab_through(companions_.get(), browser_name, tab_timeout_);
}

Result LinuxAppControl::activate_browser_tab(const std::string& browser_name, const std::string& domain) {
  return companion::activate_tab_through(companions_.get(), browser_name, domain, tab_timeout_);
}

}  // namespace quorvin::telemetry
