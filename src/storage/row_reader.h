#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "storage/database.h"

namespace quorvin::storage {

// A column whose stored value cannot be what the record needs (a NULL where a
// value is required, text where a number belongs). Stores catch it and answer
// their "Failed to read ..." error, so one bad row fails its call, not the
// program.
class RowError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Typed, checked column access for the current row of a statement.
class RowReader {
 public:
  explicit RowReader(const Statement& stmt) : stmt_(stmt.handle()) {}

  std::string text(int column) const {
    expect(column, SQLITE_TEXT, "text");
    return raw_text(column);
  }

  // The text without copying it; valid until the statement moves on.
  std::string_view text_view(int column) const {
    expect(column, SQLITE_TEXT, "text");
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (data == nullptr) return {};
    return std::string_view(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
  }

  std::optional<std::string> optional_text(int column) const {
    if (is_null(column)) return std::nullopt;
    return text(column);
  }

  std::int64_t int64(int column) const {
    expect(column, SQLITE_INTEGER, "an integer");
    return sqlite3_column_int64(stmt_, column);
  }

  std::optional<std::int64_t> optional_int64(int column) const {
    if (is_null(column)) return std::nullopt;
    return int64(column);
  }

  std::int32_t int32(int column) const {
    std::int64_t wide = int64(column);
    if (wide < std::numeric_limits<std::int32_t>::min() || wide > std::numeric_limits<std::int32_t>::max()) {
      throw RowError(describe(column) + " holds " + std::to_string(wide) + ", out of 32-bit range");
    }
    return static_cast<std::int32_t>(wide);
  }

  std::optional<std::int32_t> optional_int32(int column) const {
    if (is_null(column)) return std::nullopt;
    return int32(column);
  }

  double real(int column) const {
    int type = sqlite3_column_type(stmt_, column);
    if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) expect(column, SQLITE_FLOAT, "a number");
    return sqlite3_column_double(stmt_, column);
  }

  std::optional<double> optional_real(int column) const {
    if (is_null(column)) return std::nullopt;
    return real(column);
  }

  bool is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

 private:
  static const char* type_name(int type) {
    switch (type) {
      case SQLITE_INTEGER: return "an integer";
      case SQLITE_FLOAT: return "a real";
      case SQLITE_TEXT: return "text";
      case SQLITE_BLOB: return "a blob";
      default: return "NULL";
    }
  }

  std::string describe(int column) const {
    const char* name = sqlite3_column_name(stmt_, column);
    return std::string("column ") + (name != nullptr ? name : "?") + " (index " + std::to_string(column) + ")";
  }

  void expect(int column, int type, const char* wanted) const {
    int actual = sqlite3_column_type(stmt_, column);
    if (actual != type) throw RowError(describe(column) + " holds " + type_name(actual) + ", expected " + wanted);
  }

  std::string raw_text(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (data == nullptr) return {};
    return std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
  }

  sqlite3_stmt* stmt_;
};

// Serialises a value to compact JSON text; the serialiser's error (invalid
// UTF-8 in a text) comes back as the message.
template <class F>
auto to_json_text(F&& make_text) -> tl::expected<decltype(make_text()), std::string> {
  try {
    return make_text();
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

}  // namespace quorvin::storage
