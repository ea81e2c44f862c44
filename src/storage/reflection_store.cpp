/*
 * Stores reflections keyed by session and reads them back one session at a time. Saving writes the
 * whole row, and reading turns a missing row into an empty optional and a malformed one into error
 * text.
 */
#include "storage/reflection_store.h"

#include "storage/row_reader.h"
#include "storage/run_statement.h"

namespace quorvin::storage {

using models::ReflectionObject;

// The replaced row is deleted and inserted anew, so notes left empty in `r` do not keep their
// earlier text.
Status save_reflection(Database& db, const ReflectionObject& r) {
  auto stmt = db.prepare(
      "INSERT OR REPLACE INTO reflections (session_id, what_went_well, friction_notes, closing_energy, skipped) "
      "VALUES (?1, ?2, ?3, ?4, ?5)");
  if (!stmt) return fail("Failed to save reflection: " + stmt.error());
  stmt->bind(1, r.session_id)
      .bind(2, r.what_went_well)
      .bind(3, r.friction_notes)
      .bind(4, r.closing_energy)
      .bind(5, r.skipped ? 1 : 0);
  if (auto done = stmt->run(); !done) return fail("Failed to save reflection: " + done.error());
  return {};
}

tl::expected<std::optional<ReflectionObject>, std::string> get_reflection(Database& db,
                                                                         const std::string& session_id) {
  auto stmt = db.prepare(
      "SELECT session_id, what_went_well, friction_notes, closing_energy, skipped "
      "FROM reflections WHERE session_id = ?1");
  if (!stmt) return fail("Failed to get reflection: " + stmt.error());
  stmt->bind(1, session_id);
  auto row = stmt->step();
  if (!row) return fail("Failed to get reflection: " + row.error());
  // A session without a reflection is a success with no value, distinct from the failures around
  // it.
  if (!*row) return std::optional<ReflectionObject>();
  try {
    RowReader r(*stmt);
    ReflectionObject out;
    out.session_id = r.text(0);
    out.what_went_well = r.text(1);
    out.friction_notes = r.optional_text(2);
    out.closing_energy = r.int32(3);
    // A NULL flag counts as not skipped, and a nonzero integer counts as skipped. Text here still
    // raises RowError.
    out.skipped = r.optional_int64(4).value_or(0) != 0;
    return std::optional<ReflectionObject>(std::move(out));
  } catch (const RowError& e) {
    return fail(std::string("Failed to get reflection: ") + e.what());
  }
}

Status delete_all_reflections(Database& db) {
  return run_statement(db, "DELETE FROM reflections", "Failed to delete all reflections: ");
}

}  // namespace quorvin::storage
