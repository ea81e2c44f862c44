#include "models/reflection_object.h"

#include "models/json_fields.h"
#include "support/clock.h"

namespace quorvin::models {

void to_json(Json& j, const ReflectionObject& v) {
  j = object_of(6);
  j["sessionId"] = v.session_id;
  j["whatWentWell"] = v.what_went_well;
  j["frictionNotes"] = or_null(v.friction_notes);
  j["closingEnergy"] = v.closing_energy;
  j["skipped"] = v.skipped;
  j["createdAt"] = v.created_at;
}

void from_json(const Json& j, ReflectionObject& v) {
  fields::require_object(j, "ReflectionObject");
  v.session_id = fields::required_string(j, "sessionId");
  v.what_went_well = fields::required_string(j, "whatWentWell");
  v.friction_notes = fields::optional_string(j, "frictionNotes");
  v.closing_energy = fields::required_int32(j, "closingEnergy");
  v.skipped = fields::required_bool(j, "skipped");
  v.created_at = fields::required_string(j, "createdAt");
}

std::string rfc3339_utc_trimmed(std::int64_t epoch_ms) {
  // The clock keeps milliseconds, so the fraction is either absent or three digits.
  std::string text = rfc3339_utc(epoch_ms);
  const std::string zero_fraction = ".000+00:00";
  if (text.size() > zero_fraction.size() &&
      text.compare(text.size() - zero_fraction.size(), zero_fraction.size(), zero_fraction) == 0) {
    text.replace(text.size() - zero_fraction.size(), zero_fraction.size(), "+00:00");
  }
  return text;
}

}  // namespace quorvin::models
