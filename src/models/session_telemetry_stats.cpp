#include "models/session_telemetry_stats.h"

#include "bridge/json_depth.h"
#include "models/json_fields.h"

namespace quorvin::models {

namespace {

template <class N>
Json map_json(const std::vector<std::pair<std::string, N>>& map) {
  Json out = Json::object();
  for (const auto& [key, count] : map) out[key] = count;
  return out;
}

template <class N>
std::vector<std::pair<std::string, N>> map_from_json(const Json& value, std::string_view what) {
  if (!value.is_object()) {
    throw RecordError(std::string(what) + ": expected an object, got " + value.type_name());
  }
  std::vector<std::pair<std::string, N>> out;
  out.reserve(value.size());
  for (auto it = value.begin(); it != value.end(); ++it) {
    std::string entry = std::string(what) + "[\"" + it.key() + "\"]";
    if constexpr (sizeof(N) == 4) {
      out.emplace_back(it.key(), fields::as_int32(it.value(), entry));
    } else {
      out.emplace_back(it.key(), fields::as_int64(it.value(), entry));
    }
  }
  return out;
}

template <class N>
std::vector<std::pair<std::string, N>> map_from_text(const std::string& text) {
  // Depth-limited: the stored text may have come in through an import.
  std::optional<Json> parsed = bridge::parse_outside_json(text);
  if (!parsed) return {};
  try {
    return map_from_json<N>(*parsed, "map");
  } catch (const RecordError&) {
    return {};
  }
}

}  // namespace

void to_json(Json& j, const SessionTelemetryStats& v) {
  j = object_of(8);
  j["appSwitches"] = v.app_switches;
  j["nonWhitelistedSwitches"] = v.non_whitelisted_switches;
  j["tabSwitches"] = v.tab_switches;
  j["nonWhitelistedDomains"] = v.non_whitelisted_domains;
  j["timeInWhitelisted"] = v.time_in_whitelisted;
  j["timeInNonWhitelisted"] = v.time_in_non_whitelisted;
  j["appUsage"] = map_json(v.app_usage);
  j["domainVisits"] = map_json(v.domain_visits);
}

void from_json(const Json& j, SessionTelemetryStats& v) {
  fields::require_object(j, "SessionTelemetryStats");
  v.app_switches = fields::required_int32(j, "appSwitches");
  v.non_whitelisted_switches = fields::required_int32(j, "nonWhitelistedSwitches");
  v.tab_switches = fields::required_int32(j, "tabSwitches");
  v.non_whitelisted_domains = fields::required_int32(j, "nonWhitelistedDomains");
  v.time_in_whitelisted = fields::required_int64(j, "timeInWhitelisted");
  v.time_in_non_whitelisted = fields::required_int64(j, "timeInNonWhitelisted");
  v.app_usage = map_from_json<std::int64_t>(fields::required(j, "appUsage"), "`appUsage`");
  v.domain_visits = map_from_json<std::int32_t>(fields::required(j, "domainVisits"), "`domainVisits`");
}

std::string app_usage_to_text(const SessionTelemetryStats& v) { return map_json(v.app_usage).dump(); }
std::string domain_visits_to_text(const SessionTelemetryStats& v) { return map_json(v.domain_visits).dump(); }

std::vector<std::pair<std::string, std::int64_t>> app_usage_from_text(const std::string& text) {
  return map_from_text<std::int64_t>(text);
}

std::vector<std::pair<std::string, std::int32_t>> domain_visits_from_text(const std::string& text) {
  return map_from_text<std::int32_t>(text);
}

}  // namespace quorvin::models
