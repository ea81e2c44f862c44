#pragma once

#include <memory>

#include "telemetry/companion/companion_hub.h"

namespace quorvin::telemetry::companion {

// The program's one hub, shared by the probe (which reads the reports) and
// app control (which asks for a tab to be closed).
std::shared_ptr<CompanionHub> shared_companion_hub();

// Starts serving the shared hub on $XDG_RUNTIME_DIR/quorvin/browser.sock for
// the rest of the process. Only the first call acts; when it cannot listen it
// says why and the program goes on without tabs on Linux.
void start_companion_listener();

}  // namespace quorvin::telemetry::companion
