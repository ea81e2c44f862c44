/*
 * Builds the session records that the data command tests save and compare, plus two helpers for
 * checking and disturbing key order. full_session and started_session assign their keys in the
 * same sequence, so a test can save one over the other or compare a record read back with a
 * freshly built one. Json keeps keys in insertion order and its equality takes that order into
 * account, so the sequence of assignments is part of the expected result.
 */
#pragma once

#include <string>
#include <vector>

#include "bridge/result.h"

namespace quorvin::testing {

// A finished session in the key order the page receives, with unicode text,
// every list filled and every nullable value set.
inline Json full_session(const std::string& id, const std::string& started_at = "2025-03-01T09:00:00.000Z") {
  Json s = Json::object();
  s["sessionId"] = id;
  s["startedAt"] = started_at;
  // Fixed at 09:50 whatever started_at is passed; it agrees with the 50 minutes below when the
  // default start is used.
  s["endedAt"] = "2025-03-01T09:50:00.000Z";
  s["plannedDurationMinutes"] = 50;
  s["actualDurationMinutes"] = 50;
  s["mode"] = "Legend";
  // Accents, CJK, an emoji, quotes and a backslash must survive both JSON escaping and storage.
  s["intention"] = "Écrire le chapitre 3 — 集中 🚀 \"quoted\" \\ back";
  s["victoryLevel"] = "Good";
  s["flowEfficiency"] = 72.5;
  s["longestStreakMinutes"] = 31;
  s["distractionAttempts"] = 2;
  s["interventionsUsed"] = 1;
  s["endReason"] = "mission_complete";
  s["endSubReason"] = "finished early";
  s["timelineBlocks"] = Json::parse(
      R"([{"start":0,"end":20,"state":"working"},{"start":20,"end":45,"state":"flow"},)"
      R"({"start":45,"end":47,"state":"distracted"},{"start":47,"end":50,"state":"reset"}])");
  s["distractionEvents"] = Json::parse(R"([{"timestamp":1200000,"type":"social_media"},{"timestamp":2700000,"type":"app_switch"}])");
  s["interventionEvents"] = Json::parse(R"([{"timestamp":2700500,"type":"delay_gate"}])");
  // One purpose is set and one is null, so both forms pass through the stored JSON.
  s["whitelistedApps"] = Json::parse(R"([{"appName":"Visual Studio Code","purpose":"code"},{"appName":"Terminal","purpose":null}])");
  s["whitelistedTabs"] = Json::parse(R"([{"url":"docs.rs","title":"","purpose":null},{"url":"https://example.org/ü","title":"Ü","purpose":"ref"}])");
  return s;
}

// A session as stored at its start: nothing known yet, empty lists.
inline Json started_session(const std::string& id, const std::string& started_at = "2025-03-01T09:00:00.000Z",
                            const std::string& mode = "Flow") {
  Json s = Json::object();
  s["sessionId"] = id;
  s["startedAt"] = started_at;
  s["endedAt"] = nullptr;
  s["plannedDurationMinutes"] = 25;
  s["actualDurationMinutes"] = nullptr;
  s["mode"] = mode;
  s["intention"] = nullptr;
  s["victoryLevel"] = nullptr;
  s["flowEfficiency"] = nullptr;
  s["longestStreakMinutes"] = 0;
  s["distractionAttempts"] = 0;
  s["interventionsUsed"] = 0;
  s["endReason"] = nullptr;
  s["endSubReason"] = nullptr;
  s["timelineBlocks"] = Json::array();
  s["distractionEvents"] = Json::array();
  s["interventionEvents"] = Json::array();
  s["whitelistedApps"] = Json::array();
  s["whitelistedTabs"] = Json::array();
  return s;
}

// Expects an object, since it.key() throws on the elements of an array.
inline std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// The same members in reverse order, to show that input order does not matter.
inline Json reversed(const Json& object) {
  // Walks the key list backwards, so a, b, c becomes c, b, a. Nested objects are copied as they
  // are; the top level alone changes order.
  Json out = Json::object();
  std::vector<std::string> keys = keys_of(object);
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) out[*it] = object.at(*it);
  return out;
}

}  // namespace quorvin::testing
