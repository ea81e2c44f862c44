#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "support/clock.h"
#include "support/event_sink.h"
#include "telemetry/telemetry_event.h"

namespace quorvin::telemetry {

// Sends telemetry events to the page: each one under its own name, then again
// under "telemetry:event". Without a sink, events are dropped.
class TelemetryEventEmitter {
 public:
  explicit TelemetryEventEmitter(const Clock& clock) : clock_(clock) {}

  void set_app_handle(EventSink* sink);

  void emit_event(const std::string& session_id, TelemetryEventType type, const std::optional<ActiveAppInfo>& app,
                  const std::optional<BrowserTabInfo>& tab, const std::optional<std::string>& metadata);

 private:
  const Clock& clock_;
  std::mutex mutex_;
  EventSink* sink_ = nullptr;
};

}  // namespace quorvin::telemetry
