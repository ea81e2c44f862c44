#include "telemetry/companion/companion_service.h"

#include <mutex>

#include "telemetry/companion/companion_listener.h"
#include "telemetry/telemetry_log.h"

namespace quorvin::telemetry::companion {

std::shared_ptr<CompanionHub> shared_companion_hub() {
  static SystemClock clock;
  static auto hub = std::make_shared<CompanionHub>(clock);
  return hub;
}

void start_companion_listener() {
  static std::once_flag started;
  std::call_once(started, [] {
    auto dir = companion_dir();
    if (!dir) {
      warn_line("[Telemetry] Browser companion unavailable: " + dir.error());
      return;
    }
    auto listener = CompanionListener::start(shared_companion_hub(), *dir);
    if (!listener) {
      warn_line("[Telemetry] Browser companion unavailable: " + listener.error());
      return;
    }
    log_line("[Telemetry] Browser companion listening on " + (*listener)->socket_path().string());
    // Kept until the process ends; its destructor removes the socket file.
    static std::unique_ptr<CompanionListener> kept = std::move(*listener);
  });
}

}  // namespace quorvin::telemetry::companion
