#include "models/stored_telemetry_event.h"

#include <array>

#include "models/json_fields.h"

namespace quorvin::models {

std::string_view event_type_from_column(std::string_view text) {
  static constexpr std::array<std::string_view, 9> kKinds{
      "app_switch",  "non_whitelisted_app", "tab_switch",
      "non_whitelisted_domain", "return_to_whitelisted", "session_start",
      "session_end", "intervention_triggered", "intervention_dismissed"};
  for (auto kind : kKinds) {
    if (kind == text) return kind;
  }
  return kKinds[0];
}

void to_json(Json& j, const StoredAppInfo& v) {
  j = object_of(4);
  j["appName"] = v.app_name;
  j["bundleId"] = or_null(v.bundle_id);
  j["windowTitle"] = or_null(v.window_title);
  j["activeSince"] = v.active_since;
}

void to_json(Json& j, const StoredBrowserTab& v) {
  j = object_of(4);
  j["browser"] = v.browser;
  j["url"] = or_null(v.url);
  j["title"] = or_null(v.title);
  j["domain"] = or_null(v.domain);
}

void to_json(Json& j, const StoredTelemetryEvent& v) {
  j = object_of(7);
  j["id"] = v.id;
  j["sessionId"] = v.session_id;
  j["eventType"] = v.event_type;
  j["timestamp"] = v.timestamp;
  j["appInfo"] = v.app_info ? Json(*v.app_info) : Json(nullptr);
  j["browserTab"] = v.browser_tab ? Json(*v.browser_tab) : Json(nullptr);
  j["metadata"] = or_null(v.metadata);
}

}  // namespace quorvin::models
