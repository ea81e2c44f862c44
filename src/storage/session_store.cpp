/*
 * Maps session records to and from rows of the `sessions` table. A save turns the record's lists
 * into text first, then writes the whole row with one upsert. Both reads of many sessions go
 * through the same row loop, and the single read shares its row decoder, so every read depends on
 * the one shared column list. A RowError raised while a row is decoded is caught here and comes
 * back as an error text, as database failures do.
 */
#include "storage/session_store.h"

#include "storage/row_reader.h"
#include "storage/run_statement.h"

namespace quorvin::storage {

using models::SessionRecord;

namespace {

// read_session reads these by position, id as column 0 up to whitelisted_tabs as column 18, so a
// column added or moved here has to change its index there as well. The INSERT in save_session
// spells out its own list and its own parameter numbers.
constexpr const char* kColumns =
    "id, started_at, ended_at, planned_duration_minutes, actual_duration_minutes, mode, intention, "
    "victory_level, flow_efficiency, longest_streak_minutes, distraction_attempts, interventions_used, "
    "end_reason, end_sub_reason, timeline_blocks, distraction_events, intervention_events, "
    "whitelisted_apps, whitelisted_tabs";

// A list column is read tolerantly: NULL or text that is not the expected
// list gives an empty list.
template <class T>
std::vector<T> list_column(const RowReader& row, int column) {
  if (row.is_null(column)) return {};
  return models::list_from_text<T>(row.text_view(column));
}

// Decodes the row the statement currently stands on, so step() must have just reported a row. A
// column that cannot be read as its type surfaces as RowError, which the callers catch.
SessionRecord read_session(const Statement& stmt, const std::optional<std::string>& lists_since = std::nullopt) {
  RowReader row(stmt);
  SessionRecord s;
  s.session_id = row.text(0);
  s.started_at = row.text(1);
  s.ended_at = row.optional_text(2);
  s.planned_duration_minutes = row.int32(3);
  s.actual_duration_minutes = row.optional_int32(4);
  s.mode = models::session_mode_from_column(row.text(5));
  s.intention = row.optional_text(6);
  // NULL leaves the level unset; only stored text goes through the mapping. The end reason below
  // follows the same rule.
  if (auto level = row.optional_text(7)) s.victory_level = models::victory_level_from_column(*level);
  s.flow_efficiency = row.optional_real(8);
  s.longest_streak_minutes = row.int32(9);
  s.distraction_attempts = row.int32(10);
  s.interventions_used = row.int32(11);
  if (auto reason = row.optional_text(12)) s.end_reason = models::end_reason_from_column(*reason);
  s.end_sub_reason = row.optional_text(13);
  // The instants are compared as text, which orders them by time only while both are written in
  // the same format and zone. With a bound of "2025-03-01T00:00:00.000Z", a start of
  // "2025-02-28T23:59:59.000Z" returns here, while a start equal to the bound still gets its
  // lists. Such a record must not be handed to save_session, since its empty lists would overwrite
  // the stored ones.
  if (lists_since && s.started_at < *lists_since) return s;
  s.timeline_blocks = list_column<models::TimelineBlock>(row, 14);
  s.distraction_events = list_column<models::DistractionEvent>(row, 15);
  s.intervention_events = list_column<models::InterventionEvent>(row, 16);
  s.whitelisted_apps = list_column<models::WhitelistedApp>(row, 17);
  s.whitelisted_tabs = list_column<models::WhitelistedTab>(row, 18);
  return s;
}

// Steps the statement to its end and keeps the order the query gave. The result is all or nothing:
// the first failed step or unreadable row drops the records gathered so far and returns the error.
tl::expected<std::vector<SessionRecord>, std::string> read_sessions(Statement& stmt,
                                                                   const std::optional<std::string>& lists_since) {
  std::vector<SessionRecord> sessions;
  for (;;) {
    auto row = stmt.step();
    if (!row) return fail("Failed to query sessions: " + row.error());
    if (!*row) break;
    try {
      sessions.push_back(read_session(stmt, lists_since));
    } catch (const RowError& e) {
      return fail(std::string("Failed to read session row: ") + e.what());
    }
  }
  return sessions;
}

// An unset value stays nullopt so that the column is stored as NULL, which read_session turns back
// into an unset value.
template <class E>
std::optional<std::string> enum_column(const std::optional<E>& value) {
  if (!value) return std::nullopt;
  return std::string(models::to_text(*value));
}

}  // namespace

Status save_session(Database& db, const SessionRecord& s) {
  struct Lists {
    std::string timeline, distractions, interventions, apps, tabs;
  };
  // All five lists become text before the statement is prepared, so a failure here returns without
  // touching the stored row. The strings live in `lists` until the function ends and so outlast
  // the bindings made from them.
  auto lists = to_json_text([&] {
    return Lists{models::list_to_text(s.timeline_blocks), models::list_to_text(s.distraction_events),
                 models::list_to_text(s.intervention_events), models::list_to_text(s.whitelisted_apps),
                 models::list_to_text(s.whitelisted_tabs)};
  });
  if (!lists) return fail(lists.error());

  // An upsert, not INSERT OR REPLACE: replacing would delete the row first and
  // cascade to the session's reflection and telemetry rows.
  auto stmt = db.prepare(
      "INSERT INTO sessions (id, started_at, ended_at, planned_duration_minutes, actual_duration_minutes, "
      "mode, intention, victory_level, flow_efficiency, longest_streak_minutes, distraction_attempts, "
      "interventions_used, end_reason, end_sub_reason, timeline_blocks, distraction_events, "
      "intervention_events, whitelisted_apps, whitelisted_tabs) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19) "
      "ON CONFLICT(id) DO UPDATE SET started_at = excluded.started_at, ended_at = excluded.ended_at, "
      "planned_duration_minutes = excluded.planned_duration_minutes, "
      "actual_duration_minutes = excluded.actual_duration_minutes, mode = excluded.mode, "
      "intention = excluded.intention, victory_level = excluded.victory_level, "
      "flow_efficiency = excluded.flow_efficiency, longest_streak_minutes = excluded.longest_streak_minutes, "
      "distraction_attempts = excluded.distraction_attempts, interventions_used = excluded.interventions_used, "
      "end_reason = excluded.end_reason, end_sub_reason = excluded.end_sub_reason, "
      "timeline_blocks = excluded.timeline_blocks, distraction_events = excluded.distraction_events, "
      "intervention_events = excluded.intervention_events, whitelisted_apps = excluded.whitelisted_apps, "
      "whitelisted_tabs = excluded.whitelisted_tabs");
  if (!stmt) return fail("Failed to save session: " + stmt.error());
  // Parameters count from 1 while the columns in read_session count from 0: started_at is
  // parameter 2 here and column 1 there. The upsert takes its new values from `excluded`, so each
  // value is bound once for both the insert and the update.
  stmt->bind(1, s.session_id)
      .bind(2, s.started_at)
      .bind(3, s.ended_at)
      .bind(4, s.planned_duration_minutes)
      .bind(5, s.actual_duration_minutes)
      .bind(6, models::to_text(s.mode))
      .bind(7, s.intention)
      .bind(8, enum_column(s.victory_level))
      .bind(9, s.flow_efficiency)
      .bind(10, s.longest_streak_minutes)
      .bind(11, s.distraction_attempts)
      .bind(12, s.interventions_used)
      .bind(13, enum_column(s.end_reason))
      .bind(14, s.end_sub_reason)
      .bind(15, lists->timeline)
      .bind(16, lists->distractions)
      .bind(17, lists->interventions)
      .bind(18, lists->apps)
      .bind(19, lists->tabs);
  if (auto done = stmt->run(); !done) return fail("Failed to save session: " + done.error());
  return {};
}

tl::expected<std::optional<SessionRecord>, std::string> get_session(Database& db, const std::string& session_id) {
  auto stmt = db.prepare(std::string("SELECT ") + kColumns + " FROM sessions WHERE id = ?1");
  if (!stmt) return fail("Failed to get session: " + stmt.error());
  stmt->bind(1, session_id);
  auto row = stmt->step();
  if (!row) return fail("Failed to get session: " + row.error());
  // An unknown id is a success holding an empty optional, so callers can tell a session that is
  // not stored from a failed query.
  if (!*row) return std::optional<SessionRecord>();
  try {
    return std::optional<SessionRecord>(read_session(*stmt));
  } catch (const RowError& e) {
    return fail(std::string("Failed to get session: ") + e.what());
  }
}

tl::expected<std::vector<SessionRecord>, std::string> get_all_sessions(Database& db,
                                                                      const std::optional<std::string>& start_date,
                                                                      const std::optional<std::string>& end_date) {
  const bool ranged = start_date.has_value() && end_date.has_value();
  std::string sql = std::string("SELECT ") + kColumns + " FROM sessions";
  // SQLite's date() converts an instant with a zone to UTC before cutting it to the day:
  // "2025-03-01T23:30:00-02:00" counts as 2025-03-02. A start that date() cannot parse gives NULL,
  // fails both comparisons and is left out of a ranged read, though an unranged read still returns
  // it.
  if (ranged) sql += " WHERE date(started_at) >= ?1 AND date(started_at) <= ?2";
  sql += " ORDER BY started_at DESC";

  auto stmt = db.prepare(sql);
  if (!stmt) return fail("Failed to prepare statement: " + stmt.error());
  // Without a range the SQL has no ?1 or ?2, so the bounds are bound under the same condition that
  // added the WHERE clause.
  if (ranged) stmt->bind(1, *start_date).bind(2, *end_date);
  return read_sessions(*stmt, std::nullopt);
}

tl::expected<std::vector<SessionRecord>, std::string> get_sessions_listed_since(
    Database& db, const std::optional<std::string>& lists_since) {
  auto stmt = db.prepare(std::string("SELECT ") + kColumns + " FROM sessions ORDER BY started_at DESC");
  if (!stmt) return fail("Failed to prepare statement: " + stmt.error());
  // The bound is not part of the SQL: every row is still returned, and only the decoding of the
  // list columns is skipped. With no bound each session comes with its lists.
  return read_sessions(*stmt, lists_since);
}

// Where foreign keys are enforced, this also empties the rows that reference a session with ON
// DELETE CASCADE, such as those in telemetry_events, session_telemetry_stats and session_outcomes.
Status delete_all_sessions(Database& db) {
  return run_statement(db, "DELETE FROM sessions", "Failed to delete all sessions: ");
}

}  // namespace quorvin::storage
