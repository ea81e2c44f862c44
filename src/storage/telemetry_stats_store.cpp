/*
 * Saves and loads the telemetry counters of a session and loads its stored events. The counters
 * fill one row per session, with app usage and domain visits kept in it as text made by the
 * models' conversions. Reads go by column position, so each SELECT and the indexes below it have
 * to change together. A RowError raised while a row is decoded is returned as its plain text.
 */
#include "storage/telemetry_stats_store.h"

#include "storage/row_reader.h"

namespace quorvin::storage {

using models::SessionTelemetryStats;
using models::StoredTelemetryEvent;

Status save_session_stats(Database& db, const std::string& session_id, const SessionTelemetryStats& stats) {
  struct Maps {
    std::string app_usage, domain_visits;
  };
  // Both maps are converted before the statement is prepared, so a failed conversion leaves the
  // earlier row in place.
  auto maps = to_json_text(
      [&] { return Maps{models::app_usage_to_text(stats), models::domain_visits_to_text(stats)}; });
  if (!maps) return fail(maps.error());

  // The primary key is session_id, so a second save drops the old row and writes a new one.
  // Counters are overwritten and not added up: saving 3 app switches over a stored 5 leaves 3, so
  // `stats` must hold the full totals. The telemetry schema has no table that references this one,
  // so dropping the row cascades to nothing there.
  auto stmt = db.prepare(R"sql(
INSERT OR REPLACE INTO session_telemetry_stats (
    session_id, app_switches, non_whitelisted_switches,
    tab_switches, non_whitelisted_domains,
    time_in_whitelisted, time_in_non_whitelisted,
    app_usage, domain_visits, updated_at
) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, CURRENT_TIMESTAMP))sql");
  if (!stmt) return fail(stmt.error());
  stmt->bind(1, session_id)
      .bind(2, stats.app_switches)
      .bind(3, stats.non_whitelisted_switches)
      .bind(4, stats.tab_switches)
      .bind(5, stats.non_whitelisted_domains)
      .bind(6, stats.time_in_whitelisted)
      .bind(7, stats.time_in_non_whitelisted)
      .bind(8, maps->app_usage)
      .bind(9, maps->domain_visits);
  return stmt->run();
}

tl::expected<std::optional<SessionTelemetryStats>, std::string> get_session_stats(Database& db,
                                                                                 const std::string& session_id) {
  auto stmt = db.prepare(R"sql(
SELECT app_switches, non_whitelisted_switches,
       tab_switches, non_whitelisted_domains,
       time_in_whitelisted, time_in_non_whitelisted,
       app_usage, domain_visits
FROM session_telemetry_stats
WHERE session_id = ?1)sql");
  if (!stmt) return fail(stmt.error());
  stmt->bind(1, session_id);
  auto row = stmt->step();
  if (!row) return fail(row.error());
  // No row means that no counters were saved for the session, which stays distinct from a saved
  // row of zeros.
  if (!*row) return std::optional<SessionTelemetryStats>();
  try {
    RowReader r(*stmt);
    SessionTelemetryStats stats;
    stats.app_switches = r.int32(0);
    stats.non_whitelisted_switches = r.int32(1);
    stats.tab_switches = r.int32(2);
    stats.non_whitelisted_domains = r.int32(3);
    stats.time_in_whitelisted = r.int64(4);
    stats.time_in_non_whitelisted = r.int64(5);
    // The column defaults to '{}' but allows NULL, so NULL is read as an empty map too.
    stats.app_usage = models::app_usage_from_text(r.optional_text(6).value_or("{}"));
    stats.domain_visits = models::domain_visits_from_text(r.optional_text(7).value_or("{}"));
    return std::optional<SessionTelemetryStats>(std::move(stats));
  } catch (const RowError& e) {
    return fail(e.what());
  }
}

tl::expected<std::vector<StoredTelemetryEvent>, std::string> get_session_events(Database& db,
                                                                               const std::string& session_id) {
  auto stmt = db.prepare(R"sql(
SELECT id, session_id, event_type, timestamp,
       app_name, bundle_id, window_title,
       browser, tab_url, tab_title, domain, metadata
FROM telemetry_events
WHERE session_id = ?1
ORDER BY timestamp ASC)sql");
  if (!stmt) return fail(stmt.error());
  stmt->bind(1, session_id);

  std::vector<StoredTelemetryEvent> events;
  for (;;) {
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    try {
      RowReader r(*stmt);
      StoredTelemetryEvent e;
      e.id = r.text(0);
      e.session_id = r.text(1);
      // The event carries what the column mapping returns for the stored text, not the raw column
      // itself.
      e.event_type = std::string(models::event_type_from_column(r.text(2)));
      e.timestamp = r.int64(3);
      e.metadata = r.optional_text(11);
      // app_name decides whether the event has app details at all: when it is NULL, a stored
      // bundle id or window title is ignored. App and browser details are tested apart, so an
      // event may carry both, one or neither.
      if (auto app_name = r.optional_text(4)) {
        models::StoredAppInfo app;
        app.app_name = std::move(*app_name);
        app.bundle_id = r.optional_text(5);
        app.window_title = r.optional_text(6);
        // The table has no column for this, so the event's own time is used; the timestamp has to
        // be read before this block.
        app.active_since = e.timestamp;
        e.app_info = std::move(app);
      }
      // As with the app, a NULL browser drops the URL, title and domain of the row.
      if (auto browser = r.optional_text(7)) {
        models::StoredBrowserTab tab;
        tab.browser = std::move(*browser);
        tab.url = r.optional_text(8);
        tab.title = r.optional_text(9);
        tab.domain = r.optional_text(10);
        e.browser_tab = std::move(tab);
      }
      events.push_back(std::move(e));
    } catch (const RowError& err) {
      // One unreadable row fails the whole call, and the events already read are not returned.
      return fail(err.what());
    }
  }
  return events;
}

}  // namespace quorvin::storage
