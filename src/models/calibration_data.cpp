#include "models/calibration_data.h"

#include "models/json_fields.h"

namespace quorvin::models {

void to_json(Json& j, const CalibrationData& v) {
  j = object_of(8);
  j["date"] = v.date;
  j["calibrationScore"] = v.calibration_score;
  j["sleepHours"] = v.sleep_hours;
  j["sleepQuality"] = v.sleep_quality;
  j["emotionalResidue"] = v.emotional_residue;
  j["emotionalState"] = v.emotional_state;
  j["distractions"] = v.distractions;
  j["timestamp"] = v.timestamp;
}

void from_json(const Json& j, CalibrationData& v) {
  fields::require_object(j, "CalibrationData");
  v.date = fields::required_string(j, "date");
  v.calibration_score = fields::required_number(j, "calibrationScore");
  v.sleep_hours = fields::required_number(j, "sleepHours");
  v.sleep_quality = fields::required_int32(j, "sleepQuality");
  v.emotional_residue = fields::required_int32(j, "emotionalResidue");
  v.emotional_state = fields::required_string(j, "emotionalState");
  v.distractions = fields::required_strings(j, "distractions");
  v.timestamp = fields::required_int64(j, "timestamp");
}

}  // namespace quorvin::models
