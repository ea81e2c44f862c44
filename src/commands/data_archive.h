#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "bridge/result.h"
#include "context/app_context.h"

// The data operations the page reaches through the shell rather than as
// commands: the history panel's read, and export and import through files the
// user picked in a native dialog. Each holds the database lock for its
// database work only; files are read before and written after it.
namespace quorvin::commands {

// Everything the history panel shows, in one answer (see storage::read_history).
tl::expected<std::string, std::string> read_history(AppState& state,
                                                    const std::optional<std::string>& detail_since = std::nullopt);

// The "history" operation's request: {"detailSince": "YYYY-MM-DD"}, or no
// "detailSince" (or null) for every session in detail. Anything else is
// refused with the operation's error.
tl::expected<std::optional<std::string>, std::string> history_detail_since(const Json& request);

// Writes the export in `format` ("json": every record as one versioned
// document; "csv": the sessions) to `path`. The file appears whole or not at
// all: it is written beside the target and renamed over it. Answers
// {"path", "format", "bytes", "sessions"}.
Result export_to_file(AppState& state, const Clock& clock, const std::string& format,
                      const std::filesystem::path& path);

// Reads a JSON export from `path` and restores it into the store, which must
// hold no history yet; on any refusal or failure nothing is written. Answers
// the number of rows restored per table.
Result import_from_file(AppState& state, const std::filesystem::path& path);

// Exports larger than this are not read: no real store comes near it, and a
// wrong pick (a disk image, a video) fails at once instead of filling memory.
inline constexpr std::uintmax_t kMaxImportBytes = 512ull * 1024 * 1024;

}  // namespace quorvin::commands
