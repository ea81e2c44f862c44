#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/result.h"
#include "models/json_fields.h"

namespace quorvin::models {

// One scalar JSON value as the SAX reader sees it.
struct FlatScalar {
  enum class Kind { Null, Boolean, Integer, Unsigned, Float, String } kind = Kind::Null;
  std::int64_t integer = 0;
  std::uint64_t unsigned_integer = 0;
  std::string* text = nullptr;  // owned by the parser; may be moved from

  bool to_int64(std::int64_t& out) const {
    if (kind == Kind::Integer) {
      out = integer;
      return true;
    }
    if (kind == Kind::Unsigned && unsigned_integer <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      out = static_cast<std::int64_t>(unsigned_integer);
      return true;
    }
    return false;
  }

  bool to_int32(std::int32_t& out) const {
    std::int64_t wide = 0;
    if (!to_int64(wide) || wide < std::numeric_limits<std::int32_t>::min() ||
        wide > std::numeric_limits<std::int32_t>::max()) {
      return false;
    }
    out = static_cast<std::int32_t>(wide);
    return true;
  }

  bool to_string(std::string& out) const {
    if (kind != Kind::String) return false;
    out = std::move(*text);
    return true;
  }

  bool to_optional_string(std::optional<std::string>& out) const {
    if (kind == Kind::Null) {
      out.reset();
      return true;
    }
    if (kind != Kind::String) return false;
    out = std::move(*text);
    return true;
  }

  template <class E, std::size_t N>
  bool to_enum(const std::array<EnumText<E>, N>& table, E& out) const {
    if (kind != Kind::String) return false;
    auto value = enum_from_text(table, *text);
    if (!value) return false;
    out = *value;
    return true;
  }
};

// Reads a stored list column (a JSON array of flat objects) straight into
// records, without building a JSON tree first: list columns are most of the
// bytes read back when the whole history is loaded. `Fields` names the keys,
// which of them are required, and how each value is set; unknown keys (with
// any nested value) are skipped. Anything else -- a missing required key, a
// value of the wrong type, a nested value under a known key, text that is
// not JSON -- makes the whole list unreadable.
template <class T, class Fields>
class FlatListReader {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  static std::optional<std::vector<T>> read(std::string_view text) {
    FlatListReader reader;
    if (!Json::sax_parse(text, &reader) || !reader.done_) return std::nullopt;
    return std::move(reader.items_);
  }

  bool null() { return scalar(FlatScalar{}); }
  bool boolean(bool) {
    FlatScalar v;
    v.kind = FlatScalar::Kind::Boolean;
    return scalar(v);
  }
  bool number_integer(number_integer_t value) {
    FlatScalar v;
    v.kind = FlatScalar::Kind::Integer;
    v.integer = value;
    return scalar(v);
  }
  bool number_unsigned(number_unsigned_t value) {
    FlatScalar v;
    v.kind = FlatScalar::Kind::Unsigned;
    v.unsigned_integer = value;
    return scalar(v);
  }
  bool number_float(number_float_t, const string_t&) {
    FlatScalar v;
    v.kind = FlatScalar::Kind::Float;
    return scalar(v);
  }
  bool string(string_t& value) {
    FlatScalar v;
    v.kind = FlatScalar::Kind::String;
    v.text = &value;
    return scalar(v);
  }
  bool binary(binary_t&) { return false; }

  bool start_object(std::size_t) {
    if (skipping_ > 0 || (depth_ == 2 && key_ < 0)) {
      ++skipping_;
      return true;
    }
    if (depth_ != 1) return false;
    depth_ = 2;
    current_ = T{};
    seen_ = 0;
    return true;
  }

  bool key(string_t& name) {
    if (skipping_ > 0) return true;
    key_ = -1;
    for (std::size_t i = 0; i < Fields::kKeys.size(); ++i) {
      if (Fields::kKeys[i] == name) {
        key_ = static_cast<int>(i);
        break;
      }
    }
    return true;
  }

  bool end_object() {
    if (skipping_ > 0) {
      --skipping_;
      return true;
    }
    if (depth_ != 2 || (seen_ & Fields::kRequired) != Fields::kRequired) return false;
    items_.push_back(std::move(current_));
    depth_ = 1;
    key_ = -1;
    return true;
  }

  bool start_array(std::size_t) {
    if (skipping_ > 0 || (depth_ == 2 && key_ < 0)) {
      ++skipping_;
      return true;
    }
    if (depth_ != 0 || done_) return false;
    depth_ = 1;
    return true;
  }

  bool end_array() {
    if (skipping_ > 0) {
      --skipping_;
      return true;
    }
    if (depth_ != 1) return false;
    depth_ = 0;
    done_ = true;
    return true;
  }

  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception&) {
    return false;
  }

 private:
  bool scalar(const FlatScalar& value) {
    if (skipping_ > 0) return true;
    if (depth_ != 2) return false;  // a bare value in the list, or a top-level scalar
    if (key_ < 0) return true;      // an unknown key
    if (!Fields::set(current_, key_, value)) return false;
    seen_ |= 1u << key_;
    key_ = -1;
    return true;
  }

  std::vector<T> items_;
  T current_{};
  int depth_ = 0;  // 0 outside, 1 in the list, 2 in an element
  int key_ = -1;
  int skipping_ = 0;
  unsigned seen_ = 0;
  bool done_ = false;
};

}  // namespace quorvin::models
