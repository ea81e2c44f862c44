/*
 * Keeps the data of a single user in the row of `user_data` whose id is 1. Saving reads that row,
 * merges the update into it and writes the result back whole, while clearing deletes it, after
 * which a read reports no user.
 */
#include "storage/user_store.h"

#include "storage/row_reader.h"
#include "storage/run_statement.h"

namespace quorvin::storage {

using models::UserData;

tl::expected<std::optional<UserData>, std::string> get_user(Database& db) {
  auto stmt = db.prepare("SELECT email, first_name, operator_name, default_mode FROM user_data WHERE id = 1");
  if (!stmt) return fail("Failed to get user data: " + stmt.error());
  auto row = stmt->step();
  if (!row) return fail("Failed to get user data: " + row.error());
  // No row is a success with an empty optional, which save_user relies on to start from defaults.
  if (!*row) return std::optional<UserData>();
  try {
    RowReader r(*stmt);
    UserData user;
    user.email = r.optional_text(0);
    user.first_name = r.optional_text(1);
    user.operator_name = r.optional_text(2);
    // The column has a default but no NOT NULL; a NULL reads as that default.
    user.default_mode = r.optional_text(3).value_or("Flow");
    return std::optional<UserData>(std::move(user));
  } catch (const RowError& e) {
    return fail(std::string("Failed to get user data: ") + e.what());
  }
}

Status save_user(Database& db, const models::UserDataUpdate& update) {
  // A failed read stops the save, since merging into defaults would then overwrite stored values
  // that could not be seen.
  auto current = get_user(db);
  if (!current) return fail(current.error());
  UserData user = models::merged(current->value_or(UserData{}), update);

  // REPLACE drops the old row, so every column has to be bound from the merged user; one left out
  // would fall back to its default.
  auto stmt = db.prepare(
      "INSERT OR REPLACE INTO user_data (id, email, first_name, operator_name, default_mode) "
      "VALUES (1, ?1, ?2, ?3, ?4)");
  if (!stmt) return fail("Failed to save user data: " + stmt.error());
  stmt->bind(1, user.email).bind(2, user.first_name).bind(3, user.operator_name).bind(4, user.default_mode);
  if (auto done = stmt->run(); !done) return fail("Failed to save user data: " + done.error());
  return {};
}

Status clear_user(Database& db) {
  return run_statement(db, "DELETE FROM user_data WHERE id = 1", "Failed to clear user data: ");
}

}  // namespace quorvin::storage
