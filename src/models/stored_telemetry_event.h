#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/result.h"

namespace quorvin::models {

// A telemetry event as a row of telemetry_events holds it, in the JSON form
// the page knows from the live events.
struct StoredAppInfo {
  std::string app_name;
  std::optional<std::string> bundle_id;
  std::optional<std::string> window_title;
  std::int64_t active_since = 0;
  bool operator==(const StoredAppInfo&) const = default;
};

struct StoredBrowserTab {
  std::string browser;
  std::optional<std::string> url;
  std::optional<std::string> title;
  std::optional<std::string> domain;
  bool operator==(const StoredBrowserTab&) const = default;
};

struct StoredTelemetryEvent {
  std::string id;
  std::string session_id;
  std::string event_type;
  std::int64_t timestamp = 0;
  std::optional<StoredAppInfo> app_info;
  std::optional<StoredBrowserTab> browser_tab;
  std::optional<std::string> metadata;
  bool operator==(const StoredTelemetryEvent&) const = default;
};

// One of the nine event kinds; a stored text outside them reads as "app_switch".
std::string_view event_type_from_column(std::string_view text);

void to_json(Json& j, const StoredAppInfo& v);
void to_json(Json& j, const StoredBrowserTab& v);
void to_json(Json& j, const StoredTelemetryEvent& v);

}  // namespace quorvin::models
