#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bridge/result.h"
#include "telemetry/browser_tab_info.h"
#include "telemetry/platform/active_app_info.h"

namespace quorvin::telemetry {

enum class TelemetryEventType {
  AppSwitch,
  NonWhitelistedApp,
  TabSwitch,
  NonWhitelistedDomain,
  ReturnToWhitelisted,
  SessionStart,
  SessionEnd,
  InterventionTriggered,
  InterventionDismissed,
};

// "app_switch", ... as the page knows them.
std::string to_string(TelemetryEventType type);
// Exactly the nine texts; anything else is nothing.
std::optional<TelemetryEventType> parse_event_type(std::string_view text);
// The event name the page subscribes to, e.g. "telemetry:app-switch".
std::string event_name(TelemetryEventType type);

inline constexpr const char* kAnyTelemetryEvent = "telemetry:event";

void to_json(Json& json, const TelemetryEventType& type);
void from_json(const Json& json, TelemetryEventType& type);

struct TelemetryEvent {
  std::string id;
  std::string session_id;
  TelemetryEventType event_type = TelemetryEventType::AppSwitch;
  std::int64_t timestamp = 0;
  std::optional<ActiveAppInfo> app_info;
  std::optional<BrowserTabInfo> browser_tab;
  std::optional<std::string> metadata;
};

void to_json(Json& json, const TelemetryEvent& event);

}  // namespace quorvin::telemetry
