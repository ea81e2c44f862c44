#pragma once

#include <chrono>
#include <string>

#include "bridge/result.h"
#include "telemetry/companion/companion_hub.h"

namespace quorvin::telemetry::companion {

// The tab operations of app control, whatever the window system: only the
// browser's companion knows which tab is active (keys sent to a window could
// close something else), so every backend asks it, and logs it, the same way.
// A missing hub or no answer in `timeout` is false, never an error.
Result close_tab_through(CompanionHub* hub, const std::string& browser_name, std::chrono::milliseconds timeout);
Result activate_tab_through(CompanionHub* hub, const std::string& browser_name, const std::string& domain,
                            std::chrono::milliseconds timeout);

}  // namespace quorvin::telemetry::companion
