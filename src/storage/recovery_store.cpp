/*
 * Keeps a single recovery snapshot in the row with id 1, which saving overwrites, reading fetches
 * and clearing deletes. The app and tab lists travel as JSON text in two columns. Having no
 * snapshot is a normal answer, kept apart from a database error or an unreadable row.
 */
#include "storage/recovery_store.h"

#include "storage/row_reader.h"
#include "storage/run_statement.h"

namespace quorvin::storage {

using models::RecoveryData;

Status save_recovery_data(Database& db, const RecoveryData& d) {
  struct Lists {
    std::string apps, tabs;
  };
  // Both lists are serialised in one call, so a text that cannot become JSON in either of them
  // fails the save before the stored snapshot is touched.
  auto lists = to_json_text([&] { return Lists{Json(d.whitelisted_apps).dump(), Json(d.whitelisted_tabs).dump()}; });
  if (!lists) return fail(lists.error());

  // The id is the constant 1, so the nine parameters start at session_id and a second save
  // replaces the first.
  auto stmt = db.prepare(
      "INSERT OR REPLACE INTO recovery_data (id, session_id, started_at, planned_duration_minutes, mode, "
      "intention, elapsed_seconds, bandwidth_at_pause, whitelisted_apps, whitelisted_tabs) "
      "VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  if (!stmt) return fail("Failed to save recovery data: " + stmt.error());
  stmt->bind(1, d.session_id)
      .bind(2, d.started_at)
      .bind(3, d.planned_duration_minutes)
      .bind(4, models::to_text(d.mode))
      .bind(5, d.intention)
      .bind(6, d.elapsed_seconds)
      .bind(7, d.bandwidth_at_pause)
      .bind(8, lists->apps)
      .bind(9, lists->tabs);
  if (auto done = stmt->run(); !done) return fail("Failed to save recovery data: " + done.error());
  return {};
}

tl::expected<std::optional<RecoveryData>, std::string> get_recovery_data(Database& db) {
  auto stmt = db.prepare(
      "SELECT session_id, started_at, planned_duration_minutes, mode, intention, elapsed_seconds, "
      "bandwidth_at_pause, whitelisted_apps, whitelisted_tabs FROM recovery_data WHERE id = 1");
  if (!stmt) return fail("Failed to get recovery data: " + stmt.error());
  auto row = stmt->step();
  if (!row) return fail("Failed to get recovery data: " + row.error());
  // An empty optional inside a successful result: the caller must check for an error first, then
  // for a value.
  if (!*row) return std::optional<RecoveryData>();
  try {
    RowReader r(*stmt);
    RecoveryData d;
    d.session_id = r.text(0);
    d.started_at = r.text(1);
    d.planned_duration_minutes = r.int32(2);
    d.mode = models::session_mode_from_column(r.text(3));
    d.intention = r.optional_text(4);
    d.elapsed_seconds = r.int64(5);
    d.bandwidth_at_pause = r.optional_real(6);
    d.whitelisted_apps = models::string_list_from_column(r.optional_text(7));
    d.whitelisted_tabs = models::string_list_from_column(r.optional_text(8));
    return std::optional<RecoveryData>(std::move(d));
  } catch (const RowError& e) {
    // A column of the wrong type fails the whole read, so a half-filled snapshot is not returned.
    return fail(std::string("Failed to get recovery data: ") + e.what());
  }
}

Status clear_recovery_data(Database& db) {
  return run_statement(db, "DELETE FROM recovery_data WHERE id = 1", "Failed to clear recovery data: ");
}

}  // namespace quorvin::storage
