#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "telemetry/app_control.h"
#include "telemetry/companion/companion_hub.h"
#include "telemetry/platform/app_resolver.h"

namespace quorvin::telemetry {

// X11: finds an application's windows by the names the probe reports (or the
// window class) and acts on them through libxdo; a focus request for an
// application without windows launches its desktop entry. A tab is closed by
// the browser's companion, the only party that knows which tab is active.
class X11AppControl final : public AppControl {
 public:
  // How long a companion has to answer a close request.
  static constexpr std::chrono::milliseconds kCloseTabTimeout{1000};

  X11AppControl(std::shared_ptr<ProcessRunner> runner, std::string display = "",
                std::shared_ptr<AppResolver> resolver = nullptr,
                std::shared_ptr<companion::CompanionHub> companions = nullptr,
                std::chrono::milliseconds close_timeout = kCloseTabTimeout);

  Result focus_app(const std::string& app_name) override;
  Result minimize_app(const std::string& app_name) override;
  Result close_browser_tab(const std::string& browser_name) override;
  Result activate_browser_tab(const std::string& browser_name, const std::string& domain) override;

 private:
  std::shared_ptr<ProcessRunner> runner_;
  std::string display_;
  std::shared_ptr<AppResolver> resolver_;
  std::shared_ptr<companion::CompanionHub> companions_;
  std::chrono::milliseconds close_timeout_;
};

}  // namespace quorvin::telemetry
