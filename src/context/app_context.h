#pragma once

#include <memory>
#include <string>

#include "bridge/guarded.h"
#include "storage/database.h"
#include "support/clock.h"
#include "support/event_sink.h"
#include "support/window_host.h"

namespace quorvin {

namespace telemetry {
class PlatformMonitor;
class ProcessRunner;
}  // namespace telemetry

// The one database connection behind the program's one lock.
using AppState = bridge::Guarded<storage::Database>;

// What every command handler may reach. Owned by the host (the desktop
// program, the test bridge or a test) and alive as long as its registry.
struct AppContext {
  AppState& app_state;
  Clock& clock;
  EventSink& events;
  WindowDirectory& windows;
  // The probe of the frontmost application and the runner of child processes;
  // hosts choose real or scripted ones.
  std::shared_ptr<telemetry::PlatformMonitor> monitor;
  std::shared_ptr<telemetry::ProcessRunner> processes;
  // "macos", "linux-x11" or "linux-wayland".
  std::string platform;
};

}  // namespace quorvin
