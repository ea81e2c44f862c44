#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/result.h"
#include "models/session_record.h"

namespace quorvin::models {

// The running session's crash-recovery snapshot; at most one is stored.
struct RecoveryData {
  std::string session_id;
  std::string started_at;
  std::int32_t planned_duration_minutes = 0;
  SessionMode mode = SessionMode::Flow;
  std::optional<std::string> intention;
  std::int64_t elapsed_seconds = 0;
  std::optional<double> bandwidth_at_pause;
  std::vector<std::string> whitelisted_apps;
  std::vector<std::string> whitelisted_tabs;
  bool operator==(const RecoveryData&) const = default;
};

void to_json(Json& j, const RecoveryData& v);
void from_json(const Json& j, RecoveryData& v);

}  // namespace quorvin::models
