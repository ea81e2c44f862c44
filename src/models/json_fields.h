#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/result.h"

namespace quorvin::models {

// A record argument that does not have the shape its record needs. The
// registry's decode<T> turns it into the bridge's argument error.
class RecordError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Strict readers for record arguments. Integers must be whole JSON numbers in
// range (a 2.5 or a true is not silently truncated into a count); optional
// readers accept an absent key and null alike.
namespace fields {

void require_object(const Json& j, std::string_view record);

std::string required_string(const Json& j, const char* key);
std::optional<std::string> optional_string(const Json& j, const char* key);
std::int32_t required_int32(const Json& j, const char* key);
std::optional<std::int32_t> optional_int32(const Json& j, const char* key);
std::int64_t required_int64(const Json& j, const char* key);
std::optional<std::int64_t> optional_int64(const Json& j, const char* key);
double required_number(const Json& j, const char* key);
std::optional<double> optional_number(const Json& j, const char* key);
bool required_bool(const Json& j, const char* key);
std::vector<std::string> required_strings(const Json& j, const char* key);
std::optional<std::vector<std::string>> optional_strings(const Json& j, const char* key);
// The member itself, which must be present (of any JSON type).
const Json& required(const Json& j, const char* key);
// The member, or nullptr when it is absent or null.
const Json* present(const Json& j, const char* key);

// Conversions of single values, for list elements and map values.
std::int32_t as_int32(const Json& value, std::string_view what);
std::int64_t as_int64(const Json& value, std::string_view what);
std::string as_string(const Json& value, std::string_view what);
std::vector<std::string> as_strings(const Json& value, std::string_view what);

}  // namespace fields

// A stored list of texts; NULL or text that is not such a list reads as empty.
std::vector<std::string> string_list_from_column(const std::optional<std::string>& text);

// An empty object with room for `keys` members, so building a record does not
// regrow its member vector key by key.
inline Json object_of(std::size_t keys) {
  Json j = Json::object();
  j.get_ref<Json::object_t&>().reserve(keys);
  return j;
}

// Writes an optional value as itself or null, so every key is always present.
template <class T>
Json or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// One enumeration: its values and their exact text forms.
template <class E>
struct EnumText {
  E value;
  std::string_view text;
};

template <class E, std::size_t N>
std::string_view enum_text(const std::array<EnumText<E>, N>& table, E value) {
  for (const auto& entry : table) {
    if (entry.value == value) return entry.text;
  }
  return table[0].text;
}

template <class E, std::size_t N>
std::optional<E> enum_from_text(const std::array<EnumText<E>, N>& table, std::string_view text) {
  for (const auto& entry : table) {
    if (entry.text == text) return entry.value;
  }
  return std::nullopt;
}

// Strict parse for input: a text outside the table is a RecordError.
template <class E, std::size_t N>
E enum_from_json(const std::array<EnumText<E>, N>& table, const Json& j, std::string_view type_name) {
  if (!j.is_string()) {
    throw RecordError(std::string(type_name) + " must be a string, got " + j.type_name());
  }
  const auto& text = j.get_ref<const std::string&>();
  if (auto value = enum_from_text(table, text)) return *value;
  std::string message = "unknown " + std::string(type_name) + " \"" + text + "\"; expected one of";
  for (std::size_t i = 0; i < N; ++i) {
    message += (i == 0 ? " \"" : ", \"");
    message += table[i].text;
    message += '"';
  }
  throw RecordError(message);
}

// An optional enumeration member: written as its text or null, read with the
// enumeration's own strict from_json when present and not null.
template <class E>
Json enum_or_null(const std::optional<E>& value) {
  return value ? Json(to_text(*value)) : Json(nullptr);
}

template <class E>
std::optional<E> optional_enum(const Json& j, const char* key) {
  const Json* value = fields::present(j, key);
  if (value == nullptr) return std::nullopt;
  return value->get<E>();
}

}  // namespace quorvin::models
