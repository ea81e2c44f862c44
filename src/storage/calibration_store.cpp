/*
 * Stores calibrations as rows looked up by date, with the distractions list packed into a single
 * text column as JSON. Saving serialises the list and loading parses it back, so both sides must
 * agree on that format and on the column order. Each function works on the caller's database and
 * reports failure as text prefixed with the operation that failed.
 */
#include "storage/calibration_store.h"

#include "bridge/json_depth.h"
#include "storage/row_reader.h"
#include "storage/run_statement.h"

namespace quorvin::storage {

using models::CalibrationData;

Status save_calibration(Database& db, const CalibrationData& data, std::int64_t now_ms) {
  // Serialised before the statement is prepared, so a list that cannot become JSON text leaves the
  // table untouched.
  auto distractions = to_json_text([&] { return Json(data.distractions).dump(); });
  if (!distractions) return fail(distractions.error());
  // Zero means "not set": a timestamp of 0 with now_ms 5000 is stored as 5000, while 4200 is kept
  // as 4200.
  const std::int64_t timestamp = data.timestamp == 0 ? now_ms : data.timestamp;

  auto stmt = db.prepare(
      "INSERT OR REPLACE INTO calibrations (date, calibration_score, sleep_hours, sleep_quality, "
      "emotional_residue, emotional_state, distractions, timestamp) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  if (!stmt) return fail("Failed to save calibration: " + stmt.error());
  stmt->bind(1, data.date)
      .bind(2, data.calibration_score)
      .bind(3, data.sleep_hours)
      .bind(4, data.sleep_quality)
      .bind(5, data.emotional_residue)
      .bind(6, data.emotional_state)
      .bind(7, *distractions)
      .bind(8, timestamp);
  if (auto done = stmt->run(); !done) return fail("Failed to save calibration: " + done.error());
  return {};
}

tl::expected<std::optional<CalibrationData>, std::string> load_calibration(Database& db, const std::string& date) {
  auto stmt = db.prepare(
      "SELECT date, calibration_score, sleep_hours, sleep_quality, emotional_residue, emotional_state, "
      "distractions, timestamp FROM calibrations WHERE date = ?1");
  if (!stmt) return fail("Failed to load calibration: " + stmt.error());
  stmt->bind(1, date);
  auto row = stmt->step();
  if (!row) return fail("Failed to load calibration: " + row.error());
  // No row for the date is a success holding an empty optional, which callers must tell apart from
  // an error.
  if (!*row) return std::optional<CalibrationData>();

  CalibrationData data;
  std::string distractions;
  try {
    // Indexes follow the SELECT list and start at 0, whereas bind parameters start at 1;
    // reordering the columns means renumbering here.
    RowReader r(*stmt);
    data.date = r.text(0);
    data.calibration_score = r.real(1);
    data.sleep_hours = r.real(2);
    data.sleep_quality = r.int32(3);
    data.emotional_residue = r.int32(4);
    data.emotional_state = r.text(5);
    distractions = r.text(6);
    data.timestamp = r.int64(7);
  } catch (const RowError& e) {
    return fail(std::string("Failed to load calibration: ") + e.what());
  }

  // Unlike the other list columns, unreadable distractions are an error: the
  // calibration screen would otherwise silently show an empty list.
  // Depth-limited like outside text: the row may have come in through an import.
  auto list = bridge::parse_outside_json_explained(distractions);
  if (!list) return fail("Failed to parse distractions JSON: " + list.error());
  // Well-formed JSON can still have the wrong shape: [1, 2] parses, but throws here because its
  // elements are not strings.
  try {
    data.distractions = list->get<std::vector<std::string>>();
  } catch (const std::exception& e) {
    return fail(std::string("Failed to parse distractions JSON: ") + e.what());
  }
  return std::optional<CalibrationData>(std::move(data));
}

// A date with no row also succeeds, since the DELETE then simply matches nothing.
Status clear_calibration(Database& db, const std::string& date) {
  auto stmt = db.prepare("DELETE FROM calibrations WHERE date = ?1");
  if (!stmt) return fail("Failed to clear calibration: " + stmt.error());
  stmt->bind(1, date);
  if (auto done = stmt->run(); !done) return fail("Failed to clear calibration: " + done.error());
  return {};
}

Status delete_all_calibrations(Database& db) {
  return run_statement(db, "DELETE FROM calibrations", "Failed to clear all calibrations: ");
}

}  // namespace quorvin::storage
