#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/result.h"
#include "storage/database.h"
#include "support/clock.h"

// The whole store as one document, and back: what the user takes away when
// they export their data, and what an import into an empty store restores.
//
// The document mirrors the tables, row by row, column by column, so that an
// export followed by an import gives the same store, value for value:
//
//   {"format": "quorvin-export", "version": 1, "exportedAt": <ms>,
//    "schemaVersion": <n>, "tables": {"sessions": [{<column>: <value>}...], ...}}
//
// Integers and reals keep their storage class; a text column holding the
// compact JSON list or map the program writes is embedded as that JSON (and
// written back as the very same text), so the file reads as data rather than
// as escaped strings. The crash-recovery snapshot is not carried: it belongs
// to a session running on the machine that made it.
namespace quorvin::storage {

inline constexpr const char* kArchiveFormat = "quorvin-export";
// Raised when the document's shape changes in a way an older reader would
// misread; a reader refuses versions above its own. Version 2 added the
// session outcomes; a version 1 file is read, and its sessions' outcomes are
// filled from what it holds.
inline constexpr int kArchiveVersion = 2;

// The carried tables, each after the tables its rows point to.
const std::vector<std::string>& archive_tables();

// Every row of every carried table, in row order.
tl::expected<Json, std::string> export_archive(Database& db, std::int64_t exported_at_ms);

// Restores a document into a store that holds no history yet, in one
// transaction: a refused or failing import writes nothing. Streak rows with
// nothing counted and empty progress rows (created on first read) do not
// count as history and are replaced; so is the user row when the document
// has one. Calibrations already made (a new install asks for one first) stay
// for the dates the document has none for. Answers the rows per table.
// Every row is checked as its record's reader would read it before anything
// is written; a refusal names the table, the row and the field. Errors begin
// "Failed to import data: ". `clock` places sessions on their workdays when
// outcomes are filled for an older file (the system clock without one).
tl::expected<Json, std::string> import_archive(Database& db, const Json& document);
tl::expected<Json, std::string> import_archive(Database& db, const Json& document, const Clock& clock);

// The sessions as comma-separated values (RFC 4180, CRLF line ends), oldest
// first, one record per session after a header line.
struct SessionsCsv {
  std::string text;
  std::int64_t sessions = 0;
};
tl::expected<SessionsCsv, std::string> export_sessions_csv(Database& db);

}  // namespace quorvin::storage
