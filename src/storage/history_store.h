#pragma once

#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "storage/database.h"

namespace quorvin::storage {

// What the history panel reads in one go, as JSON text:
//
//   {"sessions": [<row>, ...], "calibrations": [CalibrationData, ...]}
//
// Sessions come newest first, as "get_all_sessions" answers; calibrations
// oldest first. Each session is a row of what the panel's overview and list
// show, not its whole record: years of full records are megabytes that the
// panel would carry into the page only to look at a few fields of each. A
// past session's whole record is read with "get_session" when it is opened.
// A row, position by position:
//
//   0  sessionId              string
//   1  startedAt              string
//   2  actualDurationMinutes  number | null
//   3  mode                   "Zen" | "Flow" | "Legend"
//   4  intention              string | null
//   5  victoryLevel           string | null
//   6  flowEfficiency         number | null
//   7  timeline               [start, end, state, start, end, state, ...]
//   8  distraction types      [type, ...], one per distraction event
//   9  whitelisted app names  [string, ...]
//   10 whitelisted sites      [url, ...]
//   11 appUsage               {name: count} | null without stored counters
//   12 domainVisits           {domain: count} | null without stored counters
//   13 finalBandwidth         number | null when its session outcome holds none
//
// Only the sessions the overview may show need positions 7 to 13: a session
// that started before `detail_since` (a "YYYY-MM-DD" date, compared with the
// start's text) has them empty ([] and null), as the list shows none of them.
// Calibrations are only drawn for the shown days: those before `detail_since`
// are left out.
//
// The page reads these positions in ui/src/history/history_source.ts.
inline constexpr int kHistoryRowLength = 14;
tl::expected<std::string, std::string> read_history(Database& db,
                                                    const std::optional<std::string>& detail_since = std::nullopt);

}  // namespace quorvin::storage
