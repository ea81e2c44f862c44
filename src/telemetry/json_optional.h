#pragma once

#include <optional>
#include <string>

#include "bridge/result.h"

namespace quorvin::telemetry {

// An optional member written as its value, or null when absent.
template <class T>
Json or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// A text member that may be absent or null.
inline std::optional<std::string> optional_text_at(const Json& json, const char* key) {
  auto it = json.find(key);
  if (it == json.end() || it->is_null()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace quorvin::telemetry
