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
    // Neither case is a fault: a session without a runtime directory (a bare
    // container, a test run) has no private place for the socket, and another
    // copy of the program (a test run beside the real one) may already serve it.
    auto dir = companion_dir();
    if (!dir) {
      log_line("[Telemetry] Browser companion unavailable: " + dir.error());
      return;
    }
    if (connect_unix(companion_socket_path(*dir))) {
      log_line("[Telemetry] Browser companion served by another Quorvin on " + companion_socket_path(*dir).string());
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
