/*
 * Gathers sessions, visit counters, calibrations and final bandwidths with four separate reads,
 * then writes them as one JSON text. The sessions set the order and number of the rows; counters
 * and bandwidths arrive as maps by session id and are looked up while each row is written. Rows
 * are appended straight to the output string, while calibrations go through a Json array that is
 * dumped at the end. The first read that fails ends the call with its error, before any text is
 * built.
 */
#include "storage/history_store.h"

#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bridge/json_depth.h"
#include "models/calibration_data.h"
#include "models/json_text.h"
#include "models/session_record.h"
#include "models/session_telemetry_stats.h"
#include "storage/row_reader.h"
#include "storage/session_outcomes.h"
#include "storage/session_store.h"

namespace quorvin::storage {

namespace {

// The part of a session's stored counters the panel ranks: which apps and
// sites the session spent its time in.
struct Visits {
  std::vector<std::pair<std::string, std::int64_t>> apps;
  std::vector<std::pair<std::string, std::int32_t>> domains;
};

// The counters of the sessions started from `since` on (all without it). Parsing
// them is most of the read's work, and only the shown weeks' rows carry them.
tl::expected<std::unordered_map<std::string, Visits>, std::string> read_visits(Database& db,
                                                                               const std::optional<std::string>& since) {
  // The join serves just the date filter. The comparison is on text, and a longer text sorts after
  // its own prefix, so a start of "2024-05-01T08:00" passes a `since` of "2024-05-01" and
  // "2024-04-30T23:59" does not.
  auto stmt = since ? db.prepare(
                          "SELECT t.session_id, t.app_usage, t.domain_visits FROM sessions s "
                          "JOIN session_telemetry_stats t ON t.session_id = s.id WHERE s.started_at >= ?1")
                    : db.prepare("SELECT session_id, app_usage, domain_visits FROM session_telemetry_stats");
  if (!stmt) return fail(stmt.error());
  // The unfiltered query has no ?1; binding to it would leave a range error that the first step()
  // reports.
  if (since) stmt->bind(1, *since);
  std::unordered_map<std::string, Visits> out;
  for (;;) {
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    RowReader r(*stmt);
    try {
      Visits visits;
      // A null column leaves its list empty, which append_counts writes as {}. That differs from a
      // session absent from the map, whose two positions become null.
      if (!r.is_null(1)) visits.apps = models::app_usage_from_text(r.text(1));
      if (!r.is_null(2)) visits.domains = models::domain_visits_from_text(r.text(2));
      out.emplace(r.text(0), std::move(visits));
    } catch (const RowError& e) {
      return fail(std::string("Failed to read telemetry stats row: ") + e.what());
    }
  }
  return out;
}

// The calibrations of the days from `since` on (all without it), oldest first.
tl::expected<Json, std::string> read_calibrations(Database& db, const std::optional<std::string>& since) {
  // One text serves both cases: a parameter left unbound is NULL in SQLite, so the first test lets
  // every row through. This relies on prepare() handing out cached statements with their bindings
  // cleared, or a date from an earlier call would still filter.
  auto stmt = db.prepare(
      "SELECT date, calibration_score, sleep_hours, sleep_quality, emotional_residue, emotional_state, "
      "distractions, timestamp FROM calibrations WHERE ?1 IS NULL OR date >= ?1 ORDER BY date");
  if (!stmt) return fail(stmt.error());
  if (since) stmt->bind(1, *since);
  Json out = Json::array();
  for (;;) {
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    RowReader r(*stmt);
    try {
      models::CalibrationData data;
      data.date = r.text(0);
      data.calibration_score = r.real(1);
      data.sleep_hours = r.real(2);
      data.sleep_quality = r.int32(3);
      data.emotional_residue = r.int32(4);
      data.emotional_state = r.text(5);
      // A damaged list costs the day its expected distractions, not the panel.
      if (!r.is_null(6)) {
        // Depth-limited like outside text: the row may have come in through an import.
        Json list = bridge::parse_outside_json(r.text(6)).value_or(Json());
        // Text that did not parse has become a null Json and fails this test, as does valid JSON
        // of another kind. Inside an array, items that are not strings are skipped: ["phone", 3,
        // "noise"] gives two distractions.
        if (list.is_array()) {
          for (const Json& item : list) {
            if (item.is_string()) data.distractions.push_back(item.get<std::string>());
          }
        }
      }
      data.timestamp = r.int64(7);
      out.push_back(data);
    } catch (const RowError& e) {
      // Unlike a damaged list, a column that RowReader refuses fails the whole history.
      return fail(std::string("Failed to read calibration row: ") + e.what());
    }
  }
  return out;
}

// Writes null for a missing value instead of leaving it out, since the reader goes by position and
// a gap would shift all that follows.
void append_optional_text(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    models::append_json_string(out, *text);
  } else {
    out += "null";
  }
}

template <class Number>
void append_optional_number(std::string& out, const std::optional<Number>& value) {
  if (value) {
    models::append_json_number(out, *value);
  } else {
    out += "null";
  }
}

// `text_of` returns a view, so it must point into the element itself and not into a temporary; the
// callers' lambdas take the element by reference for that reason.
template <class List, class Text>
void append_text_list(std::string& out, const List& list, Text text_of) {
  out += '[';
  bool first = true;
  for (const auto& element : list) {
    if (!first) out += ',';
    first = false;
    models::append_json_string(out, text_of(element));
  }
  out += ']';
}

// Writes the pairs as one object in the order given, without merging equal names: (a, 120), (b,
// 30) becomes {"a":120,"b":30}. The cast brings both counter widths, 64-bit for apps and 32-bit
// for domains, to one number type.
template <class Count>
void append_counts(std::string& out, const std::vector<std::pair<std::string, Count>>& counts) {
  out += '{';
  bool first = true;
  for (const auto& [name, count] : counts) {
    if (!first) out += ',';
    first = false;
    models::append_json_string(out, name);
    out += ':';
    models::append_json_number(out, static_cast<std::int64_t>(count));
  }
  out += '}';
}

// Both ways out must write kHistoryRowLength positions, in the order the header lists. Positions 0
// to 6 are common to all rows; `detailed` decides whether 7 to 13 carry data. A new position has
// to be added to both branches, the header's table and the page's reader.
void append_row(std::string& out, const models::SessionRecord& s, bool detailed, const Visits* visits,
                std::optional<double> final_bandwidth) {
  out += '[';
  models::append_json_string(out, s.session_id);
  out += ',';
  models::append_json_string(out, s.started_at);
  out += ',';
  append_optional_number(out, s.actual_duration_minutes ? std::optional<std::int64_t>(*s.actual_duration_minutes)
                                                        : std::nullopt);
  out += ',';
  models::append_json_string(out, models::to_text(s.mode));
  out += ',';
  append_optional_text(out, s.intention);
  out += ',';
  if (s.victory_level) {
    models::append_json_string(out, models::to_text(*s.victory_level));
  } else {
    out += "null";
  }
  out += ',';
  append_optional_number(out, s.flow_efficiency);
  if (!detailed) {
    // Stands for positions 7 to 13: four empty lists, then three nulls, which with the seven
    // already written makes 14.
    out += ",[],[],[],[],null,null,null]";
    return;
  }
  out += ",[";
  // The blocks are flattened, three elements to a block, to spare the inner brackets: (0, 25, A)
  // and (25, 30, B) become [0,25,"A",25,30,"B"]. The braces around the numbers let no narrowing
  // conversion compile.
  for (std::size_t i = 0; i < s.timeline_blocks.size(); ++i) {
    const auto& block = s.timeline_blocks[i];
    if (i) out += ',';
    models::append_json_number(out, std::int64_t{block.start});
    out += ',';
    models::append_json_number(out, std::int64_t{block.end});
    out += ',';
    models::append_json_string(out, models::to_text(block.state));
  }
  out += "],";
  append_text_list(out, s.distraction_events, [](const auto& e) -> std::string_view { return e.type; });
  out += ',';
  append_text_list(out, s.whitelisted_apps, [](const auto& a) -> std::string_view { return a.app_name; });
  out += ',';
  append_text_list(out, s.whitelisted_tabs, [](const auto& t) -> std::string_view { return t.url; });
  out += ',';
  // A null pointer means that no counters were stored for the session; both positions are still
  // filled.
  if (visits) {
    append_counts(out, visits->apps);
    out += ',';
    append_counts(out, visits->domains);
  } else {
    out += "null,null";
  }
  out += ',';
  append_optional_number(out, final_bandwidth);
  out += ']';
}

}  // namespace

// `detail_since` goes to the first three reads, while the bandwidths are read without it. Without
// a date, every session is written in detail.
tl::expected<std::string, std::string> read_history(Database& db, const std::optional<std::string>& detail_since) {
  auto sessions = get_sessions_listed_since(db, detail_since);
  if (!sessions) return fail(sessions.error());
  auto visits = read_visits(db, detail_since);
  if (!visits) return fail(visits.error());
  auto calibrations = read_calibrations(db, detail_since);
  if (!calibrations) return fail(calibrations.error());
  // Kept when each session completed (see session_outcomes.h).
  auto bandwidths = read_final_bandwidths(db);
  if (!bandwidths) return fail(bandwidths.error());

  std::string out = "{\"sessions\":[";
  // A rough size guess to avoid repeated growth, not a limit: 1000 sessions and 100 calibrations
  // reserve 420064 bytes, and longer text still fits by growing.
  out.reserve(sessions->size() * 400 + calibrations->size() * 200 + 64);
  for (std::size_t i = 0; i < sessions->size(); ++i) {
    const auto& session = (*sessions)[i];
    if (i) out += ',';
    auto found = visits->find(session.session_id);
    auto bandwidth = bandwidths->find(session.session_id);
    // Has to agree with the WHERE clause in read_visits. Both compare the texts byte by byte; if
    // they differed, a detailed row could show null counters although some are stored.
    const bool detailed = !detail_since || session.started_at >= *detail_since;
    // The pointer goes into the `visits` map, which nothing changes during the loop, so it stays
    // valid for the call.
    append_row(out, session, detailed, found == visits->end() ? nullptr : &found->second,
               bandwidth == bandwidths->end() ? std::nullopt : std::optional<double>(bandwidth->second));
  }
  out += "],\"calibrations\":";
  // Compact output. The replace handler turns invalid UTF-8 into the replacement character, where
  // the default handler would throw out of this function.
  out += calibrations->dump(-1, ' ', false, Json::error_handler_t::replace);
  out += '}';
  return out;
}

}  // namespace quorvin::storage
