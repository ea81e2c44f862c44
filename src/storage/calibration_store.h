#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bridge/result.h"
#include "models/calibration_data.h"
#include "storage/database.h"

namespace quorvin::storage {

// Stores the calibration under its own `date`, replacing one stored for that
// date. A `timestamp` of 0 means "now" and is replaced by `now_ms`.
Status save_calibration(Database& db, const models::CalibrationData& data, std::int64_t now_ms);

tl::expected<std::optional<models::CalibrationData>, std::string> load_calibration(Database& db,
                                                                                  const std::string& date);

Status clear_calibration(Database& db, const std::string& date);

Status delete_all_calibrations(Database& db);

}  // namespace quorvin::storage
