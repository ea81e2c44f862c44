#include "models/json_fields.h"

#include <limits>

namespace quorvin::models::fields {

namespace {

std::string describe_key(const char* key) { return std::string("`") + key + "`"; }

[[noreturn]] void wrong_type(std::string_view what, const char* expected, const Json& value) {
  throw RecordError(std::string(what) + ": expected " + expected + ", got " + value.type_name());
}

}  // namespace

void require_object(const Json& j, std::string_view record) {
  if (!j.is_object()) {
    throw RecordError(std::string(record) + " must be an object, got " + j.type_name());
  }
}

const Json& required(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end()) throw RecordError("missing required key " + describe_key(key));
  return *it;
}

const Json* present(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return nullptr;
  return &*it;
}

std::string as_string(const Json& value, std::string_view what) {
  if (!value.is_string()) wrong_type(what, "a string", value);
  return value.get<std::string>();
}

std::int64_t as_int64(const Json& value, std::string_view what) {
  if (value.is_number_unsigned()) {
    auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      throw RecordError(std::string(what) + ": integer out of range");
    }
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  wrong_type(what, "an integer", value);
}

std::int32_t as_int32(const Json& value, std::string_view what) {
  std::int64_t wide = as_int64(value, what);
  if (wide < std::numeric_limits<std::int32_t>::min() || wide > std::numeric_limits<std::int32_t>::max()) {
    throw RecordError(std::string(what) + ": integer out of 32-bit range");
  }
  return static_cast<std::int32_t>(wide);
}

std::vector<std::string> as_strings(const Json& value, std::string_view what) {
  if (!value.is_array()) wrong_type(what, "an array of strings", value);
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const auto& element : value) {
    if (!element.is_string()) wrong_type(what, "an array of strings", value);
    out.push_back(element.get<std::string>());
  }
  return out;
}

std::string required_string(const Json& j, const char* key) {
  return as_string(required(j, key), describe_key(key));
}

std::optional<std::string> optional_string(const Json& j, const char* key) {
  const Json* value = present(j, key);
  if (value == nullptr) return std::nullopt;
  return as_string(*value, describe_key(key));
}

std::int32_t required_int32(const Json& j, const char* key) {
  return as_int32(required(j, key), describe_key(key));
}

std::optional<std::int32_t> optional_int32(const Json& j, const char* key) {
  const Json* value = present(j, key);
  if (value == nullptr) return std::nullopt;
  return as_int32(*value, describe_key(key));
}

std::int64_t required_int64(const Json& j, const char* key) {
  return as_int64(required(j, key), describe_key(key));
}

std::optional<std::int64_t> optional_int64(const Json& j, const char* key) {
  const Json* value = present(j, key);
  if (value == nullptr) return std::nullopt;
  return as_int64(*value, describe_key(key));
}

double required_number(const Json& j, const char* key) {
  const Json& value = required(j, key);
  if (!value.is_number()) wrong_type(describe_key(key), "a number", value);
  return value.get<double>();
}

std::optional<double> optional_number(const Json& j, const char* key) {
  const Json* value = present(j, key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_number()) wrong_type(describe_key(key), "a number", *value);
  return value->get<double>();
}

bool required_bool(const Json& j, const char* key) {
  const Json& value = required(j, key);
  if (!value.is_boolean()) wrong_type(describe_key(key), "a boolean", value);
  return value.get<bool>();
}

std::vector<std::string> required_strings(const Json& j, const char* key) {
  return as_strings(required(j, key), describe_key(key));
}

std::optional<std::vector<std::string>> optional_strings(const Json& j, const char* key) {
  const Json* value = present(j, key);
  if (value == nullptr) return std::nullopt;
  return as_strings(*value, describe_key(key));
}

}  // namespace quorvin::models::fields

namespace quorvin::models {

std::vector<std::string> string_list_from_column(const std::optional<std::string>& text) {
  if (!text) return {};
  Json parsed = Json::parse(*text, nullptr, false);
  if (parsed.is_discarded()) return {};
  try {
    return fields::as_strings(parsed, "list");
  } catch (const RecordError&) {
    return {};
  }
}

}  // namespace quorvin::models
