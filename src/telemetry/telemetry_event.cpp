#include "telemetry/telemetry_event.h"

#include <array>
#include <stdexcept>
#include <utility>

#include "telemetry/json_optional.h"

namespace quorvin::telemetry {

namespace {

struct TypeRow {
  TelemetryEventType type;
  const char* text;
  const char* name;
};

// The page never receives the two intervention kinds from native code; the
// second shares the first's name on purpose, as the page expects.
constexpr std::array<TypeRow, 9> kTypes = {{
    {TelemetryEventType::AppSwitch, "app_switch", "telemetry:app-switch"},
    {TelemetryEventType::NonWhitelistedApp, "non_whitelisted_app", "telemetry:non-whitelisted-app"},
    {TelemetryEventType::TabSwitch, "tab_switch", "telemetry:tab-switch"},
    {TelemetryEventType::NonWhitelistedDomain, "non_whitelisted_domain", "telemetry:non-whitelisted-domain"},
    {TelemetryEventType::ReturnToWhitelisted, "return_to_whitelisted", "telemetry:return-to-whitelisted"},
    {TelemetryEventType::SessionStart, "session_start", "telemetry:session-start"},
    {TelemetryEventType::SessionEnd, "session_end", "telemetry:session-end"},
    {TelemetryEventType::InterventionTriggered, "intervention_triggered", "telemetry:intervention-triggered"},
    {TelemetryEventType::InterventionDismissed, "intervention_dismissed", "telemetry:intervention-triggered"},
}};

const TypeRow& row(TelemetryEventType type) { return kTypes[static_cast<std::size_t>(type)]; }

}  // namespace

std::string to_string(TelemetryEventType type) { return row(type).text; }

std::string event_name(TelemetryEventType type) { return row(type).name; }

std::optional<TelemetryEventType> parse_event_type(std::string_view text) {
  for (const auto& r : kTypes) {
    if (text == r.text) return r.type;
  }
  return std::nullopt;
}

void to_json(Json& json, const TelemetryEventType& type) { json = to_string(type); }

void from_json(const Json& json, TelemetryEventType& type) {
  auto parsed = parse_event_type(json.get<std::string>());
  if (!parsed) throw std::invalid_argument("unknown variant `" + json.get<std::string>() + "`");
  type = *parsed;
}

void to_json(Json& json, const TelemetryEvent& event) {
  json = Json::object();
  json["id"] = event.id;
  json["sessionId"] = event.session_id;
  json["eventType"] = event.event_type;
  json["timestamp"] = event.timestamp;
  json["appInfo"] = or_null(event.app_info);
  json["browserTab"] = or_null(event.browser_tab);
  json["metadata"] = or_null(event.metadata);
}

}  // namespace quorvin::telemetry
