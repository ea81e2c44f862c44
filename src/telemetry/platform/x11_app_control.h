#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "telemetry/companion/companion_hub.h"
#include "telemetry/platform/app_resolver.h"
#include "telemetry/platform/linux_app_control.h"

namespace quorvin::telemetry {

// X11: finds an application's windows by the names the probe reports (or the
// window class) and acts on them through libxdo; a focus request for an
// application without windows launches its desktop entry. A tab is closed by
// the browser's companion, the only party that knows which tab is active.
class X11AppControl final : public LinuxAppControl {
 public:
  // How long a companion has to answer a close request.
  static constexpr std::chrono::milliseconds kCloseTabTimeout{1000};

  X11AppControl(std::shared_ptr<ProcessRunner> runner, std::string display = "",
                std::shared_ptr<AppResolver> resolver = nullptr,
                std::shared_ptr<companion::CompanionHub> companions = nullptr,
                std::chrono::milliseconds close_timeout = kCloseTabTimeout);

  Result focus_app(const std::string& app_name) override;
  Result minimize_app(const std::string& app_name) override;

 private:
  std::string display_;
};

}  // namespace quorvin::telemetry
