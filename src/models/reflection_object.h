#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bridge/result.h"

namespace quorvin::models {

// The user's look back at one session. `created_at` is not stored: on input
// it is required but ignored, on output it is the moment of reading.
struct ReflectionObject {
  std::string session_id;
  std::string what_went_well;
  std::optional<std::string> friction_notes;
  std::int32_t closing_energy = 0;
  bool skipped = false;
  std::string created_at;
  bool operator==(const ReflectionObject&) const = default;
};

void to_json(Json& j, const ReflectionObject& v);
void from_json(const Json& j, ReflectionObject& v);

// RFC 3339 UTC with a numeric zero offset and only as many fractional digits
// as the instant needs: "2025-03-01T12:00:00+00:00", "...:00.250+00:00".
std::string rfc3339_utc_trimmed(std::int64_t epoch_ms);

}  // namespace quorvin::models
