/*
 * Checks saving and reading sessions, alone and as a list. Most tests save a record through the
 * command and compare what is read back, including key order; others write rows by SQL to see how
 * unexpected stored text is read. Saving accepts only listed enumeration texts, while reading
 * replaces unlisted ones with a default. Range queries work on UTC days and need both bounds. A
 * second save with the same id has to update the row, because reflections, statistics, events and
 * parking lot items refer to it.
 */
#include <gtest/gtest.h>

#include "commands/commands.h"
#include "commands/data_fixtures.h"
#include "testing/test_support.h"

namespace quorvin::testing {
namespace {

class SessionCommands : public ::testing::Test {
 protected:
  void SetUp() override { commands::register_data_commands(t.registry, t.context); }
  void save(const Json& session) { t.ok("save_session", {{"session", session}}); }
  Json get(const std::string& id) { return t.ok("get_session", {{"sessionId", id}}); }
  // Reduces a list answer to its ids in the order received, so a comparison covers both selection
  // and sorting.
  std::vector<std::string> ids(const Json& sessions) {
    std::vector<std::string> out;
    for (const auto& s : sessions) out.push_back(s.at("sessionId").get<std::string>());
    return out;
  }
  TestContext t;
};

TEST_F(SessionCommands, FullRecordRoundTripsWithKeysInRecordOrder) {
  Json session = full_session("a1");
  // Reversed input shows that the key order of the answer comes from the record and not from what
  // was sent.
  save(reversed(session));
  Json stored = get("a1");
  EXPECT_EQ(stored, session);  // ordered comparison: values and key order
  EXPECT_EQ(keys_of(stored),
            (std::vector<std::string>{"sessionId", "startedAt", "endedAt", "plannedDurationMinutes",
                                      "actualDurationMinutes", "mode", "intention", "victoryLevel", "flowEfficiency",
                                      "longestStreakMinutes", "distractionAttempts", "interventionsUsed", "endReason",
                                      "endSubReason", "timelineBlocks", "distractionEvents", "interventionEvents",
                                      "whitelistedApps", "whitelistedTabs"}));
  // The nested objects were not reversed on input, but they go through stored JSON text and must
  // keep their key order there too.
  EXPECT_EQ(keys_of(stored["timelineBlocks"][0]), (std::vector<std::string>{"start", "end", "state"}));
  EXPECT_EQ(keys_of(stored["whitelistedTabs"][0]), (std::vector<std::string>{"url", "title", "purpose"}));
}

TEST_F(SessionCommands, StartedSessionWithNullsAndEmptyListsRoundTrips) {
  Json session = started_session("s1");
  save(session);
  EXPECT_EQ(get("s1"), session);
}

TEST_F(SessionCommands, NullableKeysMayBeLeftOutAndUnknownKeysAreIgnored) {
  Json session = started_session("s1");
  // These seven keys are the nullable ones. Left out, they must come back as explicit nulls, which
  // is why the result is compared with an untouched started_session.
  for (const char* key : {"endedAt", "actualDurationMinutes", "intention", "victoryLevel", "flowEfficiency",
                          "endReason", "endSubReason"}) {
    session.erase(key);
  }
  session["somethingNew"] = {{"nested", true}};
  save(session);
  EXPECT_EQ(get("s1"), started_session("s1"));
}

TEST_F(SessionCommands, StoredListColumnsAreCompactJsonWithRecordKeys) {
  save(full_session("a1"));
  // Reads the columns directly, since a round trip through get_session would not show how the text
  // is stored. The lock stays held to the end of the test, so no command may follow.
  auto db = t.app_state.lock();
  auto stmt = (*db)->prepare("SELECT timeline_blocks, whitelisted_apps, mode, victory_level FROM sessions");
  ASSERT_TRUE(stmt && stmt->step().value());
  EXPECT_EQ(stmt->text(0),
            R"([{"start":0,"end":20,"state":"working"},{"start":20,"end":45,"state":"flow"},)"
            R"({"start":45,"end":47,"state":"distracted"},{"start":47,"end":50,"state":"reset"}])");
  // A null purpose is written out, not dropped, and there are no blanks between the tokens.
  EXPECT_EQ(stmt->text(1), R"([{"appName":"Visual Studio Code","purpose":"code"},{"appName":"Terminal","purpose":null}])");
  EXPECT_EQ(stmt->text(2), "Legend");
  EXPECT_EQ(stmt->text(3), "Good");
}

TEST_F(SessionCommands, SavingAgainUpdatesInPlaceAndKeepsWhatPointsAtTheSession) {
  // The session is first stored as started, and then rows that refer to it are added. That is the
  // state in which a finished session gets saved.
  save(started_session("s1"));
  t.ok("save_reflection", {{"reflection",
                            {{"sessionId", "s1"}, {"whatWentWell", "focus"}, {"frictionNotes", nullptr},
                             {"closingEnergy", 4}, {"skipped", false}, {"createdAt", "x"}}}});
  t.ok("save_telemetry_stats",
       {{"sessionId", "s1"},
        {"stats",
         {{"appSwitches", 3}, {"nonWhitelistedSwitches", 1}, {"tabSwitches", 0}, {"nonWhitelistedDomains", 0},
          {"timeInWhitelisted", 100}, {"timeInNonWhitelisted", 5}, {"appUsage", Json::object()},
          {"domainVisits", Json::object()}}}});
  t.exec("INSERT INTO telemetry_events (id, session_id, event_type, timestamp) VALUES ('e1', 's1', 'app_switch', 1)");
  Json item = t.ok("add_parking_lot_item", {{"text", "call mum"}});
  t.ok("update_parking_lot_item", {{"id", item["id"]}, {"updates", {{"sessionId", "s1"}}}});

  Json finished = full_session("s1");
  // Removing and reinserting the row would set off the foreign key actions; deleting a session,
  // for instance, sets sessionId to null on its parking lot items. The checks below would catch
  // that.
  save(finished);

  EXPECT_EQ(get("s1"), finished);
  // One session in the list shows that the second save did not add another row.
  EXPECT_EQ(t.ok("get_all_sessions").size(), 1u);
  EXPECT_EQ(t.ok("get_reflection", {{"sessionId", "s1"}})["whatWentWell"], "focus");
  EXPECT_EQ(t.ok("get_telemetry_stats", {{"sessionId", "s1"}})["appSwitches"], 3);
  EXPECT_EQ(t.ok("get_telemetry_events", {{"sessionId", "s1"}}).size(), 1u);
  // The link is checked last: the item has to point at "s1" still, not just exist.
  EXPECT_EQ(t.ok("get_active_parking_lot_items")[0]["sessionId"], "s1");
}

TEST_F(SessionCommands, UnknownIdReadsAsNull) { EXPECT_TRUE(get("nope").is_null()); }

TEST_F(SessionCommands, AllSessionsNewestFirstAndRangeOnlyWithBothBounds) {
  // The start times lie on the first and last millisecond of neighbouring days, so a bound that is
  // off by one millisecond changes a result.
  save(started_session("feb28-late", "2025-02-28T23:59:59.999Z"));
  save(started_session("mar01-early", "2025-03-01T00:00:00.000Z"));
  save(started_session("mar01-late", "2025-03-01T23:59:59.999Z"));
  save(started_session("mar02-early", "2025-03-02T00:00:00.000Z"));
  const std::vector<std::string> all{"mar02-early", "mar01-late", "mar01-early", "feb28-late"};

  struct Case {
    Json args;
    std::vector<std::string> expected;
  };
  // With one bound missing or null the filter is not applied at all. With both, the end day counts
  // in full: from 2025-03-01 to 2025-03-01 includes 23:59:59.999 of that day but not midnight of
  // the next. A start after the end gives an empty list, not an error.
  const Case cases[] = {
      {Json::object(), all},
      {{{"startDate", "2025-03-01"}}, all},
      {{{"endDate", "2025-03-01"}}, all},
      {{{"startDate", "2025-03-01"}, {"endDate", nullptr}}, all},
      {{{"startDate", "2025-03-01"}, {"endDate", "2025-03-01"}}, {"mar01-late", "mar01-early"}},
      {{{"startDate", "2025-02-28"}, {"endDate", "2025-03-01"}}, {"mar01-late", "mar01-early", "feb28-late"}},
      {{{"startDate", "2025-03-02"}, {"endDate", "2025-03-02"}}, {"mar02-early"}},
      {{{"startDate", "2025-03-03"}, {"endDate", "2025-03-31"}}, {}},
      {{{"startDate", "2025-03-02"}, {"endDate", "2025-03-01"}}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ids(t.ok("get_all_sessions", c.args)), c.expected) << c.args.dump();
  }
}

TEST_F(SessionCommands, RangeUsesTheUtcDayOfAnInstantWithAnOffset) {
  // 00:30 at +02:00 is 22:30 UTC on the day before.
  save(started_session("offset", "2025-03-02T00:30:00.000+02:00"));
  // The stored text begins with 2025-03-02, so comparing text prefixes would pick the wrong day.
  // The instant has to be converted to UTC first.
  EXPECT_EQ(ids(t.ok("get_all_sessions", {{"startDate", "2025-03-01"}, {"endDate", "2025-03-01"}})),
            std::vector<std::string>{"offset"});
  EXPECT_TRUE(t.ok("get_all_sessions", {{"startDate", "2025-03-02"}, {"endDate", "2025-03-02"}}).empty());
}

TEST_F(SessionCommands, RowsWrittenBehindTheStoreReadTolerantly) {
  // Each list column is wrong in its own way: no JSON, an object in place of a list, an entry with
  // a text timestamp, an entry without purpose, and NULL.
  t.exec(
      "INSERT INTO sessions (id, started_at, planned_duration_minutes, mode, victory_level, end_reason, "
      "timeline_blocks, distraction_events, intervention_events, whitelisted_apps, whitelisted_tabs) VALUES "
      "('odd', '2025-03-01T10:00:00.000Z', 30, 'legend', 'good', 'abandoned', 'not json', '{\"a\":1}', "
      "'[{\"timestamp\":\"soon\",\"type\":\"x\"}]', '[{\"appName\":\"Ok\"}]', NULL)");
  Json s = get("odd");
  EXPECT_EQ(s["mode"], "Flow");
  // "good" differs from the listed "Good" in case alone, and that is enough to get the fallback.
  EXPECT_EQ(s["victoryLevel"], "Missed");
  EXPECT_EQ(s["endReason"], "stopping_early");
  EXPECT_EQ(s["timelineBlocks"], Json::array());
  EXPECT_EQ(s["distractionEvents"], Json::array());
  EXPECT_EQ(s["interventionEvents"], Json::array());
  // A missing purpose is not a fault: it reads as null and the entry is kept, unlike the text
  // timestamp above, which empties its list.
  EXPECT_EQ(s["whitelistedApps"], Json::parse(R"([{"appName":"Ok","purpose":null}])"));
  EXPECT_EQ(s["whitelistedTabs"], Json::array());
  EXPECT_EQ(s["plannedDurationMinutes"], 30);
  // This column was left out of the insert, so the value has to come from a default.
  EXPECT_EQ(s["longestStreakMinutes"], 0);
}

TEST_F(SessionCommands, KnownStoredEnumerationTextsReadAsThemselves) {
  struct Case {
    const char* column;
    const char* stored;
    const char* key;
    Json expected;
  };
  // Listed texts come back unchanged, and a different case counts as unlisted: "ZEN" reads as Flow
  // and "Mission_Complete" as stopping_early.
  const Case cases[] = {
      {"mode", "Zen", "mode", "Zen"},
      {"mode", "Legend", "mode", "Legend"},
      {"mode", "ZEN", "mode", "Flow"},
      {"victory_level", "Minimum", "victoryLevel", "Minimum"},
      {"victory_level", "Legend", "victoryLevel", "Legend"},
      {"victory_level", "", "victoryLevel", "Missed"},
      {"end_reason", "pulled_away", "endReason", "pulled_away"},
      {"end_reason", "mission_complete", "endReason", "mission_complete"},
      {"end_reason", "Mission_Complete", "endReason", "stopping_early"},
  };
  for (const auto& c : cases) {
    // Saving the same id again overwrites what the previous round planted, so each case changes
    // one column of a fresh record.
    save(started_session("row", "2025-03-01T10:00:00.000Z", "Flow"));
    t.exec(std::string("UPDATE sessions SET ") + c.column + " = '" + c.stored + "' WHERE id = 'row'");
    EXPECT_EQ(get("row")[c.key], c.expected) << c.column << "=" << c.stored;
  }
}

TEST_F(SessionCommands, OneUnreadableRowFailsTheListWithTheReadError) {
  save(started_session("good"));
  // "many" can't be read as a number of minutes. Such a value has no fallback, unlike an unknown
  // enumeration text.
  t.exec("INSERT INTO sessions (id, started_at, planned_duration_minutes, mode) VALUES ('bad', 'x', 'many', 'Zen')");
  std::string error = t.error("get_all_sessions");
  // The readable session "good" does not rescue the list: one bad row makes the whole command
  // fail.
  EXPECT_EQ(error.rfind("Failed to read session row: ", 0), 0u) << error;
  // The single read fails on the same row but reports it under its own prefix.
  EXPECT_EQ(t.error("get_session", {{"sessionId", "bad"}}).rfind("Failed to get session: ", 0), 0u);
}

TEST_F(SessionCommands, EnumerationTextOutsideItsTableIsAnArgumentErrorAndStoresNothing) {
  Json original = full_session("a1");
  save(original);
  struct Case {
    const char* key;
    Json value;
  };
  // The values are near misses of valid ones: "legend" for "Legend", and a block state "Flow"
  // where full_session uses "flow". The same texts would be replaced by a default if they were
  // found in a stored mode, victory level or end reason.
  const Case cases[] = {
      {"mode", "legend"},
      {"victoryLevel", "Great"},
      {"endReason", "done"},
      {"timelineBlocks", Json::parse(R"([{"start":0,"end":1,"state":"Flow"}])")},
  };
  for (const auto& c : cases) {
    Json changed = original;
    changed[c.key] = c.value;
    // This change is valid by itself, so if a rejected save wrote any of its fields, the final
    // comparison would show it.
    changed["intention"] = "changed";
    std::string error = t.error("save_session", {{"session", changed}});
    EXPECT_NE(error.find("invalid args `session` for command `save_session`"), std::string::npos) << error;
  }
  EXPECT_EQ(get("a1"), original);
}

TEST_F(SessionCommands, PoisonedLockAnswersTheDataText) {
  t.poison();
  // No session was saved before the poisoning, so get_session would otherwise answer null. The
  // lock error has to come before that lookup.
  for (const auto& [command, args] : std::vector<std::pair<std::string, Json>>{
           {"save_session", {{"session", started_session("s")}}},
           {"get_session", {{"sessionId", "s"}}},
           {"get_all_sessions", Json::object()}}) {
    EXPECT_EQ(t.error(command, args), "poisoned lock: another task failed inside") << command;
  }
}

}  // namespace
}  // namespace quorvin::testing
