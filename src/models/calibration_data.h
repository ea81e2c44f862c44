#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/result.h"

namespace quorvin::models {

// One day's calibration, stored under its workday date.
struct CalibrationData {
  std::string date;
  double calibration_score = 0;
  double sleep_hours = 0;
  std::int32_t sleep_quality = 0;
  std::int32_t emotional_residue = 0;
  std::string emotional_state;
  std::vector<std::string> distractions;
  std::int64_t timestamp = 0;
  bool operator==(const CalibrationData&) const = default;
};

void to_json(Json& j, const CalibrationData& v);
void from_json(const Json& j, CalibrationData& v);

}  // namespace quorvin::models
