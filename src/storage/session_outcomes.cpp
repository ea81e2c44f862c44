/*
 * Records for ended sessions the final bandwidth and the calibration score of the workday they
 * started on. A session is recorded singly with a known bandwidth, or in bulk by a fill that takes
 * bandwidths from badge metadata. Both paths turn the start text into an instant, the clock turns
 * that into local time, and the resulting workday date selects the calibration. A missing score is
 * tolerated throughout, while failures to read sessions or write outcomes are returned.
 */
#include "storage/session_outcomes.h"

#include <cmath>
#include <vector>

#include "bridge/json_depth.h"

namespace quorvin::storage {

namespace {

constexpr const char* kSaveFailed = "Failed to save session outcome: ";

// Reads exactly `count` decimal digits, with no sign or spaces allowed. On failure `value` may
// hold a partial number, so callers use it only after a true result.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

bool leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1 to 12, since it indexes the table. read_date checks the month before calling
// this.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap_year(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's formula).
std::int64_t days_from_civil(int year, int month, int day) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the year's end. For 1970-01-01 this gives year 1969, era 4, yoe 369, doy 306 and doe
  // 135080; 4 * 146097 + 135080 - 719468 is 0.
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int yoe = static_cast<int>(year - era * 400);
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Date {
  int year, month, day;
};

// Looks at the first ten characters only, so that parse_instant_ms can go on with the time after
// them. Dates that do not exist are refused: 2023-02-29 fails, 2024-02-29 passes.
std::optional<Date> read_date(std::string_view text) {
  Date d{};
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  if (!digits(text, 0, 4, d.year) || !digits(text, 5, 2, d.month) || !digits(text, 8, 2, d.day)) return std::nullopt;
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > days_in_month(d.year, d.month)) return std::nullopt;
  return d;
}

// A failed query, a missing row and a non-numeric score all give no value, so calibration trouble
// does not stop an outcome from being written.
std::optional<double> calibration_score_on(Database& db, const std::string& date) {
  auto stmt = db.prepare("SELECT calibration_score FROM calibrations WHERE date = ?1");
  if (!stmt) return std::nullopt;
  stmt->bind(1, date);
  auto row = stmt->step();
  if (!row || !*row) return std::nullopt;
  int type = sqlite3_column_type(stmt->handle(), 0);
  if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) return std::nullopt;
  return stmt->real(0);
}

// The score of the calibration made for the workday `started_at` falls on.
std::optional<double> workday_calibration_score(Database& db, const Clock& clock, const std::string& started_at) {
  auto start = parse_instant_ms(started_at);
  if (!start) return std::nullopt;
  return calibration_score_on(db, workday_date(clock.to_local(*start)));
}

// Replaces the whole row, so an empty argument also discards a value stored earlier. The error
// text comes back without a prefix.
Status write_outcome(Database& db, const std::string& session_id, std::optional<double> final_bandwidth,
                     std::optional<double> calibration_score) {
  auto stmt = db.prepare(
      "INSERT OR REPLACE INTO session_outcomes (session_id, final_bandwidth, calibration_score) VALUES (?1, ?2, ?3)");
  if (!stmt) return fail(stmt.error());
  stmt->bind(1, session_id).bind(2, final_bandwidth).bind(3, calibration_score);
  return stmt->run();
}

// What badge evaluations kept: each unlocked badge's metadata names the final
// bandwidth of the session that unlocked it. A session that unlocked several
// has several; the latest wins.
tl::expected<std::unordered_map<std::string, double>, std::string> badge_final_bandwidths(Database& db) {
  std::unordered_map<std::string, double> out;
  // The badge tables are created after the migrations: a new file has none.
  {
    auto exists = db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'user_badges'");
    if (!exists) return fail(exists.error());
    auto row = exists->step();
    if (!row) return fail(row.error());
    if (!*row) return out;
  }
  // Ordering by unlock time is what makes the last insert_or_assign for a session the latest
  // badge's figure.
  auto stmt = db.prepare(
      "SELECT session_id, metadata FROM user_badges WHERE session_id IS NOT NULL AND metadata IS NOT NULL "
      "ORDER BY unlocked_at");
  if (!stmt) return fail(stmt.error());
  for (;;) {
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    if (sqlite3_column_type(stmt->handle(), 0) != SQLITE_TEXT || sqlite3_column_type(stmt->handle(), 1) != SQLITE_TEXT) {
      continue;
    }
    // Stored text, but it may have come from an imported file: parsed with the
    // same depth limit as outside text, and never with exceptions.
    auto metadata = bridge::parse_outside_json(stmt->text(1));
    if (!metadata || !metadata->is_object()) continue;
    auto value = metadata->find("finalBandwidth");
    if (value == metadata->end() || !value->is_number()) continue;
    double figure = value->get<double>();
    if (!std::isfinite(figure)) continue;
    out.insert_or_assign(stmt->text(0), figure);
  }
  return out;
}

}  // namespace

std::optional<std::int64_t> parse_instant_ms(std::string_view text) {
  auto date = read_date(text);
  // Twenty characters is the least possible: nineteen for date and time plus a zone mark. This
  // check also keeps the fixed indexes and text[19] below within bounds.
  if (!date || text.size() < 20 || text[10] != 'T' || text[13] != ':' || text[16] != ':') return std::nullopt;
  int hour = 0, minute = 0, second = 0;
  if (!digits(text, 11, 2, hour) || !digits(text, 14, 2, minute) || !digits(text, 17, 2, second)) return std::nullopt;
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  std::size_t at = 19;
  std::int64_t millis = 0;
  if (text[at] == '.') {
    std::size_t first = ++at;
    // The first three fraction digits count and later ones are dropped, as the scale falls from
    // 100 to 10, 1 and then 0. So ".5" gives 500 and ".1239" gives 123.
    int scale = 100;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      if (scale > 0) millis += (text[at] - '0') * scale;
      scale /= 10;
      ++at;
    }
    if (at == first) return std::nullopt;
  }
  if (at >= text.size()) return std::nullopt;
  int offset_minutes = 0;
  if (text[at] == 'Z') {
    ++at;
  } else if (text[at] == '+' || text[at] == '-') {
    int oh = 0, om = 0;
    // The length test comes first because the tests after it index up to five characters past the
    // sign.
    if (at + 6 > text.size() || text[at + 3] != ':' || !digits(text, at + 1, 2, oh) || !digits(text, at + 4, 2, om) ||
        oh > 23 || om > 59) {
      return std::nullopt;
    }
    offset_minutes = (text[at] == '-' ? -1 : 1) * (oh * 60 + om);
    at += 6;
  } else {
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  // The offset is subtracted to reach UTC. For 1970-01-01T01:00:00.25+01:00 that is 3600 - 3600 =
  // 0 seconds, and the result is 250.
  const std::int64_t seconds = days_from_civil(date->year, date->month, date->day) * 86400 + hour * 3600 +
                               minute * 60 + second - static_cast<std::int64_t>(offset_minutes) * 60;
  return seconds * 1000 + millis;
}

bool is_calendar_date(std::string_view text) { return text.size() == 10 && read_date(text).has_value(); }

Status record_session_outcome(Database& db, const Clock& clock, const std::string& session_id,
                              double final_bandwidth) {
  if (!std::isfinite(final_bandwidth)) return fail(std::string(kSaveFailed) + "the final bandwidth is not a number");
  auto stmt = db.prepare("SELECT started_at, ended_at FROM sessions WHERE id = ?1");
  if (!stmt) return fail(kSaveFailed + stmt.error());
  stmt->bind(1, session_id);
  auto row = stmt->step();
  if (!row) return fail(kSaveFailed + row.error());
  // An unknown session or one that has not ended is left without an outcome, and the call still
  // succeeds.
  if (!*row || sqlite3_column_type(stmt->handle(), 1) == SQLITE_NULL) return {};
  // A start that is not text becomes empty, which fails to parse; the outcome is then written with
  // its bandwidth and no score.
  const std::string started_at = sqlite3_column_type(stmt->handle(), 0) == SQLITE_TEXT ? stmt->text(0) : "";
  auto score = workday_calibration_score(db, clock, started_at);
  if (auto done = write_outcome(db, session_id, final_bandwidth, score); !done) return fail(kSaveFailed + done.error());
  return {};
}

// Safe to repeat, because sessions that already have an outcome are left out of the query. Writes
// made before a failure are not undone here; that is up to the caller's transaction, if it has
// one.
Status fill_session_outcomes(Database& db, const Clock& clock) {
  auto bandwidths = badge_final_bandwidths(db);
  if (!bandwidths) return fail(bandwidths.error());
  struct Pending {
    std::string id, started_at;
  };
  // The sessions are collected before anything is written, because the query tests the same
  // session_outcomes table that the loop below fills.
  std::vector<Pending> sessions;
  {
    auto stmt = db.prepare(
        "SELECT id, started_at FROM sessions s WHERE ended_at IS NOT NULL AND typeof(id) = 'text' "
        "AND NOT EXISTS (SELECT 1 FROM session_outcomes o WHERE o.session_id = s.id) ORDER BY rowid");
    if (!stmt) return fail(stmt.error());
    for (;;) {
      auto row = stmt->step();
      if (!row) return fail(row.error());
      if (!*row) break;
      sessions.push_back(
          {stmt->text(0), sqlite3_column_type(stmt->handle(), 1) == SQLITE_TEXT ? stmt->text(1) : std::string()});
    }
  }
  for (const Pending& session : sessions) {
    std::optional<double> bandwidth;
    if (auto found = bandwidths->find(session.id); found != bandwidths->end()) bandwidth = found->second;
    auto score = workday_calibration_score(db, clock, session.started_at);
    // With neither figure known no row is written, so a later run will consider the session again.
    if (!bandwidth && !score) continue;
    if (auto done = write_outcome(db, session.id, bandwidth, score); !done) return done;
  }
  return {};
}

tl::expected<std::unordered_map<std::string, double>, std::string> read_final_bandwidths(Database& db) {
  // The type filter leaves out outcomes that hold only a score, so the map has no entry for them
  // and real(1) meets only numbers.
  auto stmt = db.prepare(
      "SELECT session_id, final_bandwidth FROM session_outcomes "
      "WHERE typeof(session_id) = 'text' AND typeof(final_bandwidth) IN ('integer', 'real')");
  if (!stmt) return fail(stmt.error());
  std::unordered_map<std::string, double> out;
  for (;;) {
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    out.emplace(stmt->text(0), stmt->real(1));
  }
  return out;
}

}  // namespace quorvin::storage
