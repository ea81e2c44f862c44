#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bridge/result.h"

namespace quorvin::models {

// One session's telemetry counters as the page kept them. The two maps keep
// the order the page sent, so they read back as they were written.
struct SessionTelemetryStats {
  std::int32_t app_switches = 0;
  std::int32_t non_whitelisted_switches = 0;
  std::int32_t tab_switches = 0;
  std::int32_t non_whitelisted_domains = 0;
  std::int64_t time_in_whitelisted = 0;
  std::int64_t time_in_non_whitelisted = 0;
  std::vector<std::pair<std::string, std::int64_t>> app_usage;
  std::vector<std::pair<std::string, std::int32_t>> domain_visits;
  bool operator==(const SessionTelemetryStats&) const = default;
};

void to_json(Json& j, const SessionTelemetryStats& v);
void from_json(const Json& j, SessionTelemetryStats& v);

std::string app_usage_to_text(const SessionTelemetryStats& v);
std::string domain_visits_to_text(const SessionTelemetryStats& v);
// Stored map texts; text that is not such a map reads as an empty map.
std::vector<std::pair<std::string, std::int64_t>> app_usage_from_text(const std::string& text);
std::vector<std::pair<std::string, std::int32_t>> domain_visits_from_text(const std::string& text);

}  // namespace quorvin::models
