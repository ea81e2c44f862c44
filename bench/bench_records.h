/*
 * Builds made-up session records worked out wholly from an index, so two runs fill a store with
 * the same rows. heavy_session places its record on a time line that starts at kFirstStartMs and
 * advances by kSpacingMs, and iso_utc turns those milliseconds into the text the record holds. A
 * caller can use the same two constants to find a date range inside a filled store.
 */
#pragma once
// Session records of heavy use, shared by the store benchmarks: a 20-block
// timeline, 10 distractions and 3 interventions, about 2 KB as stored.

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "bridge/result.h"

namespace quorvin::bench {

using quorvin::Json;

constexpr std::int64_t kFirstStartMs = 1420070400000;           // 2015-01-01T00:00:00Z
// The step is 8 h 12 min 40 s, longer than the 60-minute sessions, so records never overlap.
constexpr std::int64_t kSpacingMs = 8LL * 3600 * 1000 + 760000;  // ~2.7 sessions a day: 10,000 ≈ 10 years

// For ms from zero up to the year 9999 the text has 24 characters, so text order is time order.
// The start of record 1 gives 2015-01-01T08:12:40.000Z.
inline std::string iso_utc(std::int64_t ms) {
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  // Room for any int the fields could hold, so the compiler sees no truncation.
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
  return buffer;
}

// index must not be negative, since its remainders pick array entries. Adding it to 100000000000
// keeps the id's last group at 12 digits, so ids sort as text in index order. Index 7 is a Flow
// session whose first block is "reset" (7 % 4 = 3).
inline Json heavy_session(int index) {
  static const char* const kStates[] = {"working", "flow", "distracted", "reset"};
  static const char* const kKinds[] = {"social_media", "entertainment", "gaming", "app_switch"};
  const std::int64_t start = kFirstStartMs + index * kSpacingMs;
  Json blocks = Json::array();
  for (int b = 0; b < 20; ++b) {
    blocks.push_back({{"start", b * 3}, {"end", b * 3 + 3}, {"state", kStates[(index + b) % 4]}});
  }
  Json distractions = Json::array();
  for (int d = 0; d < 10; ++d) {
    distractions.push_back({{"timestamp", 60000LL * (d * 6 + 1)}, {"type", kKinds[(index + d) % 4]}});
  }
  Json s = Json::object();
  s["sessionId"] = "00000000-0000-4000-8000-" + std::to_string(100000000000LL + index);
  s["startedAt"] = iso_utc(start);
  s["endedAt"] = iso_utc(start + 60 * 60000);
  s["plannedDurationMinutes"] = 60;
  s["actualDurationMinutes"] = 60;
  s["mode"] = index % 3 == 0 ? "Zen" : (index % 3 == 1 ? "Flow" : "Legend");
  s["intention"] = "Write chapter " + std::to_string(index % 40) + " of the thesis";
  s["victoryLevel"] = "Good";
  s["flowEfficiency"] = 61.5 + index % 30;
  s["longestStreakMinutes"] = 24;
  s["distractionAttempts"] = 10;
  s["interventionsUsed"] = 3;
  s["endReason"] = "mission_complete";
  s["endSubReason"] = nullptr;
  s["timelineBlocks"] = std::move(blocks);
  s["distractionEvents"] = std::move(distractions);
  s["interventionEvents"] = Json::parse(R"([{"timestamp":400000,"type":"delay_gate"},{"timestamp":900000,"type":"block_screen"},{"timestamp":1500000,"type":"delay_gate"}])");
  s["whitelistedApps"] = Json::parse(R"([{"appName":"Visual Studio Code","purpose":"code"},{"appName":"Terminal","purpose":null}])");
  s["whitelistedTabs"] = Json::parse(R"([{"url":"docs.rs","title":"Docs","purpose":null}])");
  return s;
}

}  // namespace quorvin::bench
