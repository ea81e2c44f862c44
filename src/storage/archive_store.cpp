#include "storage/archive_store.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "bridge/json_depth.h"
#include "storage/database.h"
#include "storage/history_store.h"
#include "storage/migrations.h"
#include "storage/session_outcomes.h"
#include "storage/session_store.h"

namespace quorvin::storage {

namespace {

constexpr const char* kImportFailed = "Failed to import data: ";
constexpr const char* kExportFailed = "Failed to export data: ";

// Tables whose rows are the user's history. An import refuses a store that
// holds any of them, so nothing is mixed or lost. Streaks are history only
// once something was counted (see store_history_summary). Calibrations are
// not among them: a new install asks for one before anything else, so the
// store a user imports into usually holds today's (see import_archive).
constexpr std::pair<const char*, const char*> kHistoryTables[] = {
    {"sessions", "sessions"},
    {"reflections", "reflections"},
    {"parking_lot_items", "parking-lot items"},
    {"session_telemetry_stats", "telemetry statistics"},
    {"telemetry_events", "telemetry events"},
    {"user_badges", "badges"},
    {"lifetime_stats", "lifetime counters"},
};

// Identifiers cannot be bound as parameters; the table names are our own
// constants and the column names come from the schema, quoted all the same.
std::string quote_identifier(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

tl::expected<std::vector<std::string>, std::string> table_columns(Database& db, const std::string& table) {
  auto stmt = db.prepare("SELECT name FROM pragma_table_info(?1) ORDER BY cid");
  if (!stmt) return fail(stmt.error());
  stmt->bind(1, table);
  std::vector<std::string> columns;
  for (;;) {
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    columns.push_back(stmt->text(0));
  }
  if (columns.empty()) return fail("the table " + table + " does not exist");
  return columns;
}

// A text holding exactly the compact JSON list or map the program writes is
// embedded as JSON; any other text stays a string. The check that the text
// reads back byte for byte is what makes the import's dump() give the same
// text again.
//
// Only a text that leaves room for the document's own levels is embedded, so
// the file never nests deeper than an import reads; a deeper one goes as a
// string, which the import reads back as the same text.
constexpr std::size_t kDocumentLevels = 8;

Json text_value(std::string text) {
  if (!text.empty() && (text.front() == '[' || text.front() == '{') &&
      bridge::json_depth_within(text, bridge::kMaxJsonDepth - kDocumentLevels)) {
    Json parsed = Json::parse(text, nullptr, false);
    if (!parsed.is_discarded() && (parsed.is_array() || parsed.is_object())) {
      std::string again;
      try {
        again = parsed.dump();
      } catch (const std::exception&) {
        return Json(std::move(text));
      }
      if (again == text) return parsed;
    }
  }
  return Json(std::move(text));
}

tl::expected<Json, std::string> column_value(const Statement& stmt, int column, const std::string& table,
                                             const std::string& name) {
  sqlite3_stmt* handle = stmt.handle();
  switch (sqlite3_column_type(handle, column)) {
    case SQLITE_NULL: return Json(nullptr);
    case SQLITE_INTEGER: return Json(static_cast<std::int64_t>(sqlite3_column_int64(handle, column)));
    case SQLITE_FLOAT: {
      double value = sqlite3_column_double(handle, column);
      // JSON has no infinities; the program never stores one.
      if (!std::isfinite(value)) return fail(table + "." + name + " holds a number JSON cannot carry");
      return Json(value);
    }
    case SQLITE_TEXT: return text_value(stmt.text(column));
    default: return fail(table + "." + name + " holds binary data");
  }
}

tl::expected<Json, std::string> export_table(Database& db, const std::string& table) {
  auto columns = table_columns(db, table);
  if (!columns) return fail(columns.error());
  std::string sql = "SELECT ";
  for (std::size_t i = 0; i < columns->size(); ++i) sql += (i ? ", " : "") + quote_identifier((*columns)[i]);
  sql += " FROM " + quote_identifier(table) + " ORDER BY rowid";
  auto stmt = db.prepare(sql);
  if (!stmt) return fail(stmt.error());
  Json rows = Json::array();
  for (;;) {
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    Json object = Json::object();
    for (std::size_t i = 0; i < columns->size(); ++i) {
      auto value = column_value(*stmt, static_cast<int>(i), table, (*columns)[i]);
      if (!value) return fail(value.error());
      object[(*columns)[i]] = std::move(*value);
    }
    rows.push_back(std::move(object));
  }
  return rows;
}

tl::expected<std::int64_t, std::string> count_rows(Database& db, const std::string& sql) {
  auto stmt = db.prepare(sql);
  if (!stmt) return fail(stmt.error());
  auto row = stmt->step();
  if (!row) return fail(row.error());
  return *row ? stmt->int64(0) : 0;
}

// "sessions: 3, badges: 2" for what the store already holds; empty
// when it holds no history.
tl::expected<std::string, std::string> store_history_summary(Database& db) {
  std::string summary;
  auto add = [&summary](std::int64_t count, const std::string& what) {
    if (count == 0) return;
    if (!summary.empty()) summary += ", ";
    summary += what + ": " + std::to_string(count);
  };
  for (const auto& [table, what] : kHistoryTables) {
    auto count = count_rows(db, std::string("SELECT COUNT(*) FROM ") + table);
    if (!count) return fail(count.error());
    add(*count, what);
  }
  auto counted = count_rows(db,
                            "SELECT COUNT(*) FROM streaks WHERE current_count <> 0 OR longest_count <> 0 "
                            "OR last_activity_date IS NOT NULL");
  if (!counted) return fail(counted.error());
  add(*counted, "streaks");
  return summary;
}

// What each column must hold for its record's reader to read it back, so an
// import refuses what the store could not answer afterwards. Import needs an
// empty store: a row written that "get_all_sessions" or the history cannot
// read would leave the user with a store they can neither read nor import
// into again.
enum class Kind {
  Text,     // a string; an embedded list or map goes back as its compact text
  Integer,  // a whole number
  Real,     // any finite number
  List,     // a list column: read tolerantly, so a list, a map or any text
};

enum class Check { None, Instant, Date, StringList };

struct ColumnRule {
  const char* column;
  Kind kind;
  bool nullable;
  double min = -HUGE_VAL;
  double max = HUGE_VAL;
  Check check = Check::None;
};

constexpr double kInt32Min = -2147483648.0;
constexpr double kInt32Max = 2147483647.0;

struct TableRules {
  const char* table;
  std::vector<ColumnRule> columns;
};

const std::vector<TableRules>& column_rules() {
  static const std::vector<TableRules> rules = {
      {"sessions",
       {{"id", Kind::Text, false},
        {"started_at", Kind::Text, false, -HUGE_VAL, HUGE_VAL, Check::Instant},
        {"ended_at", Kind::Text, true, -HUGE_VAL, HUGE_VAL, Check::Instant},
        {"planned_duration_minutes", Kind::Integer, false, 0, kInt32Max},
        {"actual_duration_minutes", Kind::Integer, true, 0, kInt32Max},
        {"mode", Kind::Text, false},
        {"intention", Kind::Text, true},
        {"victory_level", Kind::Text, true},
        {"flow_efficiency", Kind::Real, true, 0, 100},
        {"longest_streak_minutes", Kind::Integer, false, 0, kInt32Max},
        {"distraction_attempts", Kind::Integer, false, 0, kInt32Max},
        {"interventions_used", Kind::Integer, false, 0, kInt32Max},
        {"end_reason", Kind::Text, true},
        {"end_sub_reason", Kind::Text, true},
        {"timeline_blocks", Kind::List, true},
        {"distraction_events", Kind::List, true},
        {"intervention_events", Kind::List, true},
        {"whitelisted_apps", Kind::List, true},
        {"whitelisted_tabs", Kind::List, true}}},
      {"session_outcomes",
       {{"session_id", Kind::Text, false},
        {"final_bandwidth", Kind::Real, true, 0, 100},
        {"calibration_score", Kind::Real, true, 0, 100}}},
      {"calibrations",
       {{"id", Kind::Integer, true},
        {"date", Kind::Text, false, -HUGE_VAL, HUGE_VAL, Check::Date},
        {"calibration_score", Kind::Real, false, 0, 100},
        {"sleep_hours", Kind::Real, false, 0, 24},
        {"sleep_quality", Kind::Integer, false, kInt32Min, kInt32Max},
        {"emotional_residue", Kind::Integer, false, kInt32Min, kInt32Max},
        {"emotional_state", Kind::Text, false},
        // Read strictly: loading the day's calibration fails on anything else.
        {"distractions", Kind::List, false, -HUGE_VAL, HUGE_VAL, Check::StringList},
        {"timestamp", Kind::Integer, false}}},
      {"reflections",
       {{"id", Kind::Integer, true},
        {"session_id", Kind::Text, true},
        {"what_went_well", Kind::Text, false},
        {"friction_notes", Kind::Text, true},
        {"closing_energy", Kind::Integer, false, kInt32Min, kInt32Max},
        {"skipped", Kind::Integer, true}}},
      {"parking_lot_items",
       {{"id", Kind::Text, false},
        {"text", Kind::Text, false},
        {"timestamp", Kind::Integer, false},
        {"status", Kind::Text, false},
        {"item_status", Kind::Text, true},
        {"category", Kind::Text, true},
        {"tags", Kind::List, true},
        {"action", Kind::Text, true},
        {"session_id", Kind::Text, true},
        {"resolved_at", Kind::Text, true}}},
      {"session_telemetry_stats",
       {{"session_id", Kind::Text, false},
        {"app_switches", Kind::Integer, false, 0, kInt32Max},
        {"non_whitelisted_switches", Kind::Integer, false, 0, kInt32Max},
        {"tab_switches", Kind::Integer, false, 0, kInt32Max},
        {"non_whitelisted_domains", Kind::Integer, false, 0, kInt32Max},
        {"time_in_whitelisted", Kind::Integer, false, 0},
        {"time_in_non_whitelisted", Kind::Integer, false, 0},
        {"app_usage", Kind::List, true},
        {"domain_visits", Kind::List, true},
        {"updated_at", Kind::Text, true}}},
      {"telemetry_events",
       {{"id", Kind::Text, false},
        {"session_id", Kind::Text, false},
        {"event_type", Kind::Text, false},
        {"timestamp", Kind::Integer, false},
        {"app_name", Kind::Text, true},
        {"bundle_id", Kind::Text, true},
        {"window_title", Kind::Text, true},
        {"browser", Kind::Text, true},
        {"tab_url", Kind::Text, true},
        {"tab_title", Kind::Text, true},
        {"domain", Kind::Text, true},
        {"metadata", Kind::Text, true},
        {"created_at", Kind::Text, true}}},
      {"user_data",
       {{"id", Kind::Integer, true},
        {"email", Kind::Text, true},
        {"first_name", Kind::Text, true},
        {"operator_name", Kind::Text, true},
        {"default_mode", Kind::Text, true}}},
      {"user_badges",
       {{"id", Kind::Text, false},
        {"badge_id", Kind::Text, false},
        {"unlocked_at", Kind::Integer, false},
        {"session_id", Kind::Text, true},
        {"metadata", Kind::Text, true}}},
      {"streaks",
       {{"id", Kind::Text, false},
        {"streak_type", Kind::Text, false},
        {"current_count", Kind::Integer, false},
        {"longest_count", Kind::Integer, false},
        {"last_activity_date", Kind::Text, true},
        {"started_at", Kind::Integer, true},
        {"updated_at", Kind::Integer, false}}},
      {"badge_progress",
       {{"badge_id", Kind::Text, false},
        {"current_value", Kind::Integer, false},
        {"target_value", Kind::Integer, false},
        {"updated_at", Kind::Integer, false}}},
      {"lifetime_stats",
       {{"key", Kind::Text, false}, {"value", Kind::Integer, false}, {"updated_at", Kind::Integer, false}}},
  };
  return rules;
}

const TableRules* rules_for(const std::string& table) {
  for (const TableRules& rules : column_rules()) {
    if (table == rules.table) return &rules;
  }
  return nullptr;
}

// A short quotation of a refused value for the message.
std::string quoted_value(const Json& value) {
  std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (text.size() > 40) text = text.substr(0, 37) + "...";
  return text;
}

// A range's bound as people write it: 100, not 100.0.
std::string bound_text(double bound) {
  if (std::floor(bound) == bound && std::fabs(bound) < 1e15) return std::to_string(static_cast<std::int64_t>(bound));
  return Json(bound).dump();
}

// What is wrong with `value` for `rule`, or nothing.
std::optional<std::string> column_problem(const ColumnRule& rule, const Json& value) {
  if (value.is_null()) {
    if (rule.nullable) return std::nullopt;
    return std::string("must have a value");
  }
  const std::string found = ", found " + quoted_value(value);
  switch (rule.kind) {
    case Kind::Text:
      if (!value.is_string() && !value.is_array() && !value.is_object()) return "expected text" + found;
      break;
    case Kind::List:
      if (!value.is_string() && !value.is_array() && !value.is_object()) return "expected a list" + found;
      break;
    case Kind::Integer: {
      if (!value.is_number_integer()) return "expected a whole number" + found;
      if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
        return "is out of range" + found;
      }
      const auto number = static_cast<double>(value.get<std::int64_t>());
      if (number < rule.min) return (rule.min == 0 ? std::string("must not be negative") : "is out of range") + found;
      if (number > rule.max) return "is out of range" + found;
      break;
    }
    case Kind::Real: {
      if (!value.is_number()) return "expected a number" + found;
      const double number = value.get<double>();
      if (!std::isfinite(number)) return "is out of range" + found;
      if (number < rule.min || number > rule.max) {
        return "must be from " + bound_text(rule.min) + " to " + bound_text(rule.max) + found;
      }
      break;
    }
  }
  // Text that a reader parses as JSON again must not nest deeper than any
  // outside JSON may: it would overflow the stack on every read.
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (!bridge::json_depth_within(text)) return std::string("nests too deep to be read back");
    switch (rule.check) {
      case Check::Instant:
        if (!parse_instant_ms(text)) return "expected a date and time such as 2025-03-01T09:00:00.000Z" + found;
        break;
      case Check::Date:
        if (!is_calendar_date(text)) return "expected a date such as 2025-03-01" + found;
        break;
      case Check::StringList: {
        auto list = bridge::parse_outside_json(text);
        if (!list || !list->is_array()) return "expected a list of texts" + found;
        for (const Json& item : *list) {
          if (!item.is_string()) return "expected a list of texts" + found;
        }
        break;
      }
      case Check::None: break;
    }
  } else if (rule.check == Check::Instant || rule.check == Check::Date) {
    return std::string(rule.check == Check::Date ? "expected a date such as 2025-03-01"
                                                 : "expected a date and time such as 2025-03-01T09:00:00.000Z") +
           found;
  } else if (rule.check == Check::StringList) {
    if (!value.is_array()) return "expected a list of texts" + found;
    for (const Json& item : value) {
      if (!item.is_string()) return "expected a list of texts" + found;
    }
  }
  return std::nullopt;
}

// Columns that must be given because the table supplies nothing for them:
// no default, and NULL is not what the reader accepts. SQLite refuses some
// of them itself (NOT NULL), but not a text primary key left out.
tl::expected<std::set<std::string>, std::string> columns_without_default(Database& db, const std::string& table) {
  auto stmt = db.prepare(
      "SELECT name FROM pragma_table_info(?1) WHERE dflt_value IS NULL "
      "AND NOT (pk = 1 AND upper(type) = 'INTEGER')");
  if (!stmt) return fail(stmt.error());
  stmt->bind(1, table);
  std::set<std::string> out;
  for (;;) {
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    out.insert(stmt->text(0));
  }
  return out;
}

// Checks the document's shape before anything is written; answers each
// table's rows (a table the document leaves out has none).
tl::expected<std::vector<std::pair<std::string, const Json*>>, std::string> validate_document(
    Database& db, const Json& document, std::map<std::string, std::vector<std::string>>& columns_by_table) {
  if (!document.is_object()) return fail("the file is not a Quorvin export (expected a JSON object)");
  auto format = document.find("format");
  if (format == document.end() || *format != kArchiveFormat) {
    return fail("the file is not a Quorvin export (no \"format\": \"" + std::string(kArchiveFormat) + "\")");
  }
  auto version = document.find("version");
  if (version == document.end() || !version->is_number_integer() || version->get<std::int64_t>() < 1) {
    return fail("the file has no valid \"version\"");
  }
  if (version->get<std::int64_t>() > kArchiveVersion) {
    return fail("the file was written by a newer version of Quorvin (export version " +
                std::to_string(version->get<std::int64_t>()) + "; this version reads up to " +
                std::to_string(kArchiveVersion) + ")");
  }
  auto tables = document.find("tables");
  if (tables == document.end() || !tables->is_object()) return fail("the file has no \"tables\" object");

  const auto& known = archive_tables();
  for (const auto& [name, rows] : tables->items()) {
    if (std::find(known.begin(), known.end(), name) == known.end()) {
      return fail("the file holds an unknown table \"" + name + "\"");
    }
  }

  std::vector<std::pair<std::string, const Json*>> out;
  for (const std::string& table : known) {
    auto columns = table_columns(db, table);
    if (!columns) return fail(columns.error());
    columns_by_table[table] = *columns;
    auto rows = tables->find(table);
    if (rows == tables->end()) continue;
    if (!rows->is_array()) return fail("\"" + table + "\" is not a list of rows");
    const std::set<std::string> allowed(columns->begin(), columns->end());
    const TableRules* rules = rules_for(table);
    if (rules == nullptr) return fail("no rules say what the table " + table + " holds");
    auto without_default = columns_without_default(db, table);
    if (!without_default) return fail(without_default.error());
    std::size_t index = 0;
    for (const Json& row : *rows) {
      const std::string where = table + " row " + std::to_string(index + 1);
      if (!row.is_object()) return fail(where + " is not an object");
      for (const auto& [column, value] : row.items()) {
        if (!allowed.count(column)) return fail(where + " has an unknown column \"" + column + "\"");
        if (value.is_boolean() || value.is_binary()) {
          return fail(where + " holds a value of the wrong kind in \"" + column + "\"");
        }
      }
      for (const ColumnRule& rule : rules->columns) {
        auto value = row.find(rule.column);
        if (value == row.end()) {
          if (!rule.nullable && without_default->count(rule.column)) {
            return fail(where + " has no \"" + rule.column + "\"");
          }
          continue;
        }
        if (auto problem = column_problem(rule, *value)) {
          return fail(where + ", field \"" + rule.column + "\": " + *problem);
        }
      }
      ++index;
    }
    out.emplace_back(table, &*rows);
  }
  return out;
}

Status bind_value(Statement& stmt, int index, const Json& value) {
  if (value.is_null()) {
    stmt.bind(index, nullptr);
  } else if (value.is_number_integer()) {
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
      return fail("a number is out of range");
    }
    stmt.bind(index, value.get<std::int64_t>());
  } else if (value.is_number_float()) {
    stmt.bind(index, value.get<double>());
  } else if (value.is_string()) {
    stmt.bind(index, value.get_ref<const std::string&>());
  } else {
    // An embedded list or map goes back as the compact text it came from.
    try {
      stmt.bind(index, value.dump());
    } catch (const std::exception& e) {
      return fail(e.what());
    }
  }
  return {};
}

Status insert_rows(Database& db, const std::string& table, const Json& rows) {
  std::size_t index = 0;
  for (const Json& row : rows) {
    ++index;
    if (row.empty()) return fail(table + " row " + std::to_string(index) + " has no columns");
    std::string names, params;
    int n = 0;
    for (const auto& [column, value] : row.items()) {
      (void)value;
      ++n;
      names += (n > 1 ? ", " : "") + quote_identifier(column);
      params += (n > 1 ? ", ?" : "?") + std::to_string(n);
    }
    auto stmt = db.prepare("INSERT INTO " + quote_identifier(table) + " (" + names + ") VALUES (" + params + ")");
    if (!stmt) return fail(table + " row " + std::to_string(index) + ": " + stmt.error());
    n = 0;
    for (const auto& [column, value] : row.items()) {
      if (auto bound = bind_value(*stmt, ++n, value); !bound) {
        return fail(table + " row " + std::to_string(index) + " column \"" + column + "\": " + bound.error());
      }
    }
    if (auto done = stmt->run(); !done) return fail(table + " row " + std::to_string(index) + ": " + done.error());
  }
  return {};
}

// --- CSV ------------------------------------------------------------------

// Quotes a field when it needs it. A text a spreadsheet would run as a
// formula (=, +, -, @, tab, carriage return first) gets a leading apostrophe,
// so opening one's own export cannot execute anything typed as an intention.
std::string csv_text(const std::string& text) {
  std::string value;
  if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) value = "'";
  value += text;
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string csv_cell(const Statement& stmt, int column) {
  sqlite3_stmt* handle = stmt.handle();
  switch (sqlite3_column_type(handle, column)) {
    case SQLITE_NULL: return "";
    case SQLITE_INTEGER: return std::to_string(sqlite3_column_int64(handle, column));
    case SQLITE_FLOAT: {
      double value = sqlite3_column_double(handle, column);
      return std::isfinite(value) ? Json(value).dump() : "";
    }
    default: return csv_text(stmt.text(column));
  }
}

}  // namespace

const std::vector<std::string>& archive_tables() {
  static const std::vector<std::string> tables = {
      "sessions",         "session_outcomes", "calibrations", "reflections", "parking_lot_items",
      "session_telemetry_stats", "telemetry_events", "user_data", "user_badges", "streaks",
      "badge_progress",   "lifetime_stats"};
  return tables;
}

tl::expected<Json, std::string> export_archive(Database& db, std::int64_t exported_at_ms) {
  Json document = Json::object();
  document["format"] = kArchiveFormat;
  document["version"] = kArchiveVersion;
  document["exportedAt"] = exported_at_ms;
  document["schemaVersion"] = schema_version(db);
  Json tables = Json::object();
  for (const std::string& table : archive_tables()) {
    auto rows = export_table(db, table);
    if (!rows) return fail(kExportFailed + rows.error());
    tables[table] = std::move(*rows);
  }
  document["tables"] = std::move(tables);
  return document;
}

tl::expected<Json, std::string> import_archive(Database& db, const Json& document) {
  return import_archive(db, document, SystemClock());
}

tl::expected<Json, std::string> import_archive(Database& db, const Json& document, const Clock& clock) {
  std::map<std::string, std::vector<std::string>> columns;
  auto tables = validate_document(db, document, columns);
  if (!tables) return fail(kImportFailed + tables.error());

  auto held = store_history_summary(db);
  if (!held) return fail(kImportFailed + held.error());
  if (!held->empty()) {
    return fail(std::string(kImportFailed) + "this store already holds records (" + *held +
                "); import needs an empty store");
  }

  if (auto begun = db.exec("BEGIN IMMEDIATE"); !begun) return fail(kImportFailed + begun.error());
  auto work = [&]() -> tl::expected<Json, std::string> {
    // The calibrations made before the import step aside for the file's and
    // come back for the dates the file has none for (with new ids).
    if (auto done = db.exec("DROP TABLE IF EXISTS temp.import_kept_calibrations; "
                            "CREATE TEMP TABLE import_kept_calibrations AS SELECT * FROM main.calibrations");
        !done) {
      return fail(done.error());
    }
    // Bookkeeping rows that reading creates on their own; the document's
    // rows take their place.
    for (const char* table : {"calibrations", "streaks", "badge_progress"}) {
      if (auto done = db.exec(std::string("DELETE FROM ") + table); !done) return fail(done.error());
    }
    Json counts = Json::object();
    for (const auto& [table, rows] : *tables) {
      if (table == "user_data" && !rows->empty()) {
        if (auto done = db.exec("DELETE FROM user_data"); !done) return fail(done.error());
      }
      if (auto done = insert_rows(db, table, *rows); !done) return fail(done.error());
      counts[table] = rows->size();
    }
    if (auto done = db.exec(
            "INSERT INTO calibrations (date, calibration_score, sleep_hours, sleep_quality, emotional_residue, "
            "emotional_state, distractions, timestamp) SELECT date, calibration_score, sleep_hours, sleep_quality, "
            "emotional_residue, emotional_state, distractions, timestamp FROM temp.import_kept_calibrations "
            "WHERE date NOT IN (SELECT date FROM main.calibrations) ORDER BY id");
        !done) {
      return fail(done.error());
    }
    if (auto done = db.exec("DROP TABLE temp.import_kept_calibrations"); !done) return fail(done.error());
    // An export made before sessions kept their outcomes: what the file holds
    // (badge metadata, calibrations) gives the history what it can.
    const bool carried_outcomes = std::any_of(tables->begin(), tables->end(),
                                              [](const auto& table) { return table.first == "session_outcomes"; });
    if (!carried_outcomes) {
      if (auto done = fill_session_outcomes(db, clock); !done) return fail(done.error());
    }
    // The readers themselves, over what was just written and before it is
    // committed: whatever the checks above missed fails here and is rolled
    // back, instead of failing every later read of a store that can no
    // longer be imported into.
    if (auto sessions = get_all_sessions(db, std::nullopt, std::nullopt); !sessions) return fail(sessions.error());
    if (auto history = read_history(db); !history) return fail(history.error());
    return counts;
  };
  auto counts = [&]() -> tl::expected<Json, std::string> {
    // A throw must not leave the transaction open on the shared connection.
    try {
      return work();
    } catch (const std::exception& e) {
      return fail(e.what());
    }
  }();
  if (!counts) {
    (void)db.exec("ROLLBACK");
    return fail(kImportFailed + counts.error() + "; nothing was imported");
  }
  if (auto done = db.exec("COMMIT"); !done) {
    (void)db.exec("ROLLBACK");
    return fail(kImportFailed + done.error() + "; nothing was imported");
  }
  return counts;
}

tl::expected<SessionsCsv, std::string> export_sessions_csv(Database& db) {
  static const char* const kColumns[] = {"id",
                                         "started_at",
                                         "ended_at",
                                         "planned_duration_minutes",
                                         "actual_duration_minutes",
                                         "mode",
                                         "intention",
                                         "victory_level",
                                         "flow_efficiency",
                                         "longest_streak_minutes",
                                         "distraction_attempts",
                                         "interventions_used",
                                         "end_reason",
                                         "end_sub_reason"};
  std::string header, select;
  for (const char* column : kColumns) {
    if (!header.empty()) {
      header += ',';
      select += ", ";
    }
    header += column;
    select += column;
  }
  auto stmt = db.prepare("SELECT " + select + " FROM sessions ORDER BY started_at ASC, rowid ASC");
  if (!stmt) return fail(kExportFailed + stmt.error());
  SessionsCsv out{header + "\r\n", 0};
  for (;;) {
    auto row = stmt->step();
    if (!row) return fail(kExportFailed + row.error());
    if (!*row) break;
    for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
      if (i) out.text += ',';
      out.text += csv_cell(*stmt, i);
    }
    out.text += "\r\n";
    ++out.sessions;
  }
  return out;
}

}  // namespace quorvin::storage
