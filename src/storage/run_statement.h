#pragma once

#include <string>
#include <string_view>

#include "storage/database.h"

namespace quorvin::storage {

// Prepares and runs one statement that takes no parameters (the clearing
// DELETEs). A failure at either step answers `failure` followed by the
// database's own text, so each store keeps its own "Failed to ..." wording.
inline Status run_statement(Database& db, std::string_view sql, std::string_view failure) {
  auto stmt = db.prepare(sql);
  if (!stmt) return fail(std::string(failure) + stmt.error());
  if (auto done = stmt->run(); !done) return fail(std::string(failure) + done.error());
  return {};
}

}  // namespace quorvin::storage
