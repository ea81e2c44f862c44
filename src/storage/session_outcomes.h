#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "bridge/result.h"
#include "storage/database.h"
#include "support/clock.h"

// How each completed session came out in the figures its record does not
// hold: the bandwidth at its end and the calibration score of its workday.
// The history's chart draws them; before this table the final bandwidth was
// only found in the metadata of the badges a session happened to unlock, so
// most sessions had none.
//
// One row per completed session in `session_outcomes` (created by migration
// 3), deleted with its session. Either figure may be unknown (NULL) for a
// session completed before the table existed; a row never has neither.
namespace quorvin::storage {

inline constexpr const char* kSessionOutcomesSchema = R"sql(
CREATE TABLE IF NOT EXISTS session_outcomes (
    session_id TEXT PRIMARY KEY REFERENCES sessions(id) ON DELETE CASCADE,
    final_bandwidth REAL,
    calibration_score REAL,
    CHECK (final_bandwidth IS NOT NULL OR calibration_score IS NOT NULL)
);
)sql";

// Milliseconds since the Unix epoch of an ISO-8601 instant with a date, a
// time to the second, optional fractional seconds and a zone ("Z" or
// "+HH:MM"), as the page writes them ("2025-03-01T09:00:00.000Z"). Nothing
// when the text is not such an instant or names no real moment (a 13th month,
// the 30th of February, 25 o'clock).
std::optional<std::int64_t> parse_instant_ms(std::string_view text);

// True when `text` is "YYYY-MM-DD" naming a real calendar day.
bool is_calendar_date(std::string_view text);

// Records how `session_id` ended: the final bandwidth the page reported and
// the calibration score of the workday the session started on (the clock
// turns its start into local time). Replaces an earlier row for the session.
// A session that is not stored, or has not ended, gets no row: the figure
// belongs to a completed session only. Errors begin "Failed to save session
// outcome: ".
Status record_session_outcome(Database& db, const Clock& clock, const std::string& session_id,
                              double final_bandwidth);

// Gives every completed session that has no row yet what the store already
// knows of it: the final bandwidth a badge evaluation kept in an unlocked
// badge's metadata (the latest such badge wins), and the calibration score of
// its workday. Sessions for which neither is known get no row. Used by
// migration 3 and after an import of an export that did not carry the table.
Status fill_session_outcomes(Database& db, const Clock& clock);

// The final bandwidth of each session that has one, by session id.
tl::expected<std::unordered_map<std::string, double>, std::string> read_final_bandwidths(Database& db);

}  // namespace quorvin::storage
