#include "models/recovery_data.h"

#include "models/json_fields.h"

namespace quorvin::models {

void to_json(Json& j, const RecoveryData& v) {
  j = object_of(9);
  j["sessionId"] = v.session_id;
  j["startedAt"] = v.started_at;
  j["plannedDurationMinutes"] = v.planned_duration_minutes;
  j["mode"] = to_text(v.mode);
  j["intention"] = or_null(v.intention);
  j["elapsedSeconds"] = v.elapsed_seconds;
  j["bandwidthAtPause"] = or_null(v.bandwidth_at_pause);
  j["whitelistedApps"] = v.whitelisted_apps;
  j["whitelistedTabs"] = v.whitelisted_tabs;
}

void from_json(const Json& j, RecoveryData& v) {
  fields::require_object(j, "RecoveryData");
  v.session_id = fields::required_string(j, "sessionId");
  v.started_at = fields::required_string(j, "startedAt");
  v.planned_duration_minutes = fields::required_int32(j, "plannedDurationMinutes");
  from_json(fields::required(j, "mode"), v.mode);
  v.intention = fields::optional_string(j, "intention");
  v.elapsed_seconds = fields::required_int64(j, "elapsedSeconds");
  v.bandwidth_at_pause = fields::optional_number(j, "bandwidthAtPause");
  v.whitelisted_apps = fields::required_strings(j, "whitelistedApps");
  v.whitelisted_tabs = fields::required_strings(j, "whitelistedTabs");
}

}  // namespace quorvin::models
