#include "models/json_fields.h"

#include <limits>
#include <optional>

#include "bridge/json_depth.h"

namespace quorvin::models::fields {

namespace {

// Keys are named in messages only when something is wrong, so the happy path
// builds no strings.
struct KeyName {
  const char* key;
};

std::string describe(std::string_view what) { return std::string(what); }
std::string describe(KeyName name) { return std::string("`") + name.key + "`"; }

template <class What>
[[noreturn]] void wrong_type(const What& what, const char* expected, const Json& value) {
  throw RecordError(describe(what) + ": expected " + expected + ", got " + value.type_name());
}

template <class What>
std::string string_of(const Json& value, const What& what) {
  if (!value.is_string()) wrong_type(what, "a string", value);
  return value.get<std::string>();
}

template <class What>
std::int64_t int64_of(const Json& value, const What& what) {
  if (value.is_number_unsigned()) {
    auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      throw RecordError(describe(what) + ": integer out of range");
    }
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  wrong_type(what, "an integer", value);
}

template <class What>
std::int32_t int32_of(const Json& value, const What& what) {
  std::int64_t wide = int64_of(value, what);
  if (wide < std::numeric_limits<std::int32_t>::min() || wide > std::numeric_limits<std::int32_t>::max()) {
    throw RecordError(describe(what) + ": integer out of 32-bit range");
  }
  return static_cast<std::int32_t>(wide);
}

template <class What>
std::vector<std::string> strings_of(const Json& value, const What& what) {
  if (!value.is_array()) wrong_type(what, "an array of strings", value);
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const auto& element : value) {
    if (!element.is_string()) wrong_type(what, "an array of strings", value);
    out.push_back(element.get<std::string>());
  }
  return out;
}

}  // namespace

void require_object(const Json& j, std::string_view record) {
  if (!j.is_object()) {
    throw RecordError(std::string(record) + " must be an object, got " + j.type_name());
  }
}

const Json& required(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end()) throw RecordError("missing required key " + describe(KeyName{key}));
  return *it;
}

const Json* present(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return nullptr;
  return &*it;
}

std::string as_string(const Json& value, std::string_view what) { return string_of(value, what); }
std::int64_t as_int64(const Json& value, std::string_view what) { return int64_of(value, what); }
std::int32_t as_int32(const Json& value, std::string_view what) { return int32_of(value, what); }
std::vector<std::string> as_strings(const Json& value, std::string_view what) { return strings_of(value, what); }

std::string required_string(const Json& j, const char* key) { return string_of(required(j, key), KeyName{key}); }

std::optional<std::string> optional_string(const Json& j, const char* key) {
  const Json* value = present(j, key);
  if (value == nullptr) return std::nullopt;
  return string_of(*value, KeyName{key});
}

std::int32_t required_int32(const Json& j, const char* key) { return int32_of(required(j, key), KeyName{key}); }

std::optional<std::int32_t> optional_int32(const Json& j, const char* key) {
  const Json* value = present(j, key);
  if (value == nullptr) return std::nullopt;
  return int32_of(*value, KeyName{key});
}

std::int64_t required_int64(const Json& j, const char* key) { return int64_of(required(j, key), KeyName{key}); }

std::optional<std::int64_t> optional_int64(const Json& j, const char* key) {
  const Json* value = present(j, key);
  if (value == nullptr) return std::nullopt;
  return int64_of(*value, KeyName{key});
}

double required_number(const Json& j, const char* key) {
  const Json& value = required(j, key);
  if (!value.is_number()) wrong_type(KeyName{key}, "a number", value);
  return value.get<double>();
}

std::optional<double> optional_number(const Json& j, const char* key) {
  const Json* value = present(j, key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_number()) wrong_type(KeyName{key}, "a number", *value);
  return value->get<double>();
}

bool required_bool(const Json& j, const char* key) {
  const Json& value = required(j, key);
  if (!value.is_boolean()) wrong_type(KeyName{key}, "a boolean", value);
  return value.get<bool>();
}

std::vector<std::string> required_strings(const Json& j, const char* key) {
  return strings_of(required(j, key), KeyName{key});
}

std::optional<std::vector<std::string>> optional_strings(const Json& j, const char* key) {
  const Json* value = present(j, key);
  if (value == nullptr) return std::nullopt;
  return strings_of(*value, KeyName{key});
}

}  // namespace quorvin::models::fields

namespace quorvin::models {

std::vector<std::string> string_list_from_column(const std::optional<std::string>& text) {
  if (!text) return {};
  // Stored text may have come in through an import: depth-limited like any
  // outside text, so a deeply nested list cannot overflow the stack.
  std::optional<Json> parsed = bridge::parse_outside_json(*text);
  if (!parsed) return {};
  try {
    return fields::as_strings(*parsed, "list");
  } catch (const RecordError&) {
    return {};
  }
}

}  // namespace quorvin::models
