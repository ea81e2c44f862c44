#include <gtest/gtest.h>

#include "commands/commands.h"
#include "commands/data_fixtures.h"
#include "testing/test_support.h"

namespace quorvin::testing {
namespace {

class TelemetryStatsCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    commands::register_data_commands(t.registry, t.context);
    t.ok("save_session", {{"session", started_session("s1")}});
  }
  TestContext t;
};

Json stats(int app_switches = 12) {
  Json s = Json::object();
  s["appSwitches"] = app_switches;
  s["nonWhitelistedSwitches"] = 3;
  s["tabSwitches"] = 7;
  s["nonWhitelistedDomains"] = 2;
  s["timeInWhitelisted"] = 5400000000LL;
  s["timeInNonWhitelisted"] = 120000;
  s["appUsage"] = Json::object();
  s["appUsage"]["Visual Studio Code"] = 9000000000LL;
  s["appUsage"]["Ärger-App 🎮"] = 3;
  s["domainVisits"] = Json::object();
  s["domainVisits"]["youtube.com"] = 4;
  s["domainVisits"]["docs.rs"] = 11;
  return s;
}

TEST_F(TelemetryStatsCommands, StatsRoundTripInRecordOrderAndLastSaveWins) {
  EXPECT_TRUE(t.ok("get_telemetry_stats", {{"sessionId", "s1"}}).is_null());
  t.ok("save_telemetry_stats", {{"sessionId", "s1"}, {"stats", reversed(stats(1))}});
  t.ok("save_telemetry_stats", {{"sessionId", "s1"}, {"stats", stats(12)}});
  Json got = t.ok("get_telemetry_stats", {{"sessionId", "s1"}});
  EXPECT_EQ(got, stats(12));
  EXPECT_EQ(keys_of(got), (std::vector<std::string>{"appSwitches", "nonWhitelistedSwitches", "tabSwitches",
                                                    "nonWhitelistedDomains", "timeInWhitelisted",
                                                    "timeInNonWhitelisted", "appUsage", "domainVisits"}));
}

TEST_F(TelemetryStatsCommands, EveryKeyIsRequired) {
  for (const std::string key : {"appSwitches", "timeInWhitelisted", "appUsage", "domainVisits"}) {
    Json s = stats();
    s.erase(key);
    std::string error = t.error("save_telemetry_stats", {{"sessionId", "s1"}, {"stats", s}});
    EXPECT_NE(error.find("invalid args `stats`"), std::string::npos) << error;
  }
  Json s = stats();
  s["domainVisits"]["x"] = "many";
  EXPECT_NE(t.error("save_telemetry_stats", {{"sessionId", "s1"}, {"stats", s}}).find("invalid args"),
            std::string::npos);
}

TEST_F(TelemetryStatsCommands, UnknownSessionFailsWithTheDatabaseText) {
  EXPECT_EQ(t.error("save_telemetry_stats", {{"sessionId", "ghost"}, {"stats", stats()}}),
            "FOREIGN KEY constraint failed");
}

TEST_F(TelemetryStatsCommands, UnreadableMapsReadAsEmptyWithCountersIntact) {
  t.ok("save_telemetry_stats", {{"sessionId", "s1"}, {"stats", stats()}});
  t.exec("UPDATE session_telemetry_stats SET app_usage = 'garbage', domain_visits = '[1]'");
  Json got = t.ok("get_telemetry_stats", {{"sessionId", "s1"}});
  EXPECT_EQ(got["appUsage"], Json::object());
  EXPECT_EQ(got["domainVisits"], Json::object());
  EXPECT_EQ(got["appSwitches"], 12);
  EXPECT_EQ(got["timeInWhitelisted"], 5400000000LL);
}

TEST_F(TelemetryStatsCommands, StoredEventsReadOldestFirstWithTheirParts) {
  t.exec(
      "INSERT INTO telemetry_events (id, session_id, event_type, timestamp, app_name, bundle_id, window_title, "
      "browser, tab_url, tab_title, domain, metadata) VALUES "
      "('e2', 's1', 'tab_switch', 2000, 'Chrome', 'com.google.Chrome', 'Docs', 'Chrome', 'https://docs.rs/x', "
      "'x — docs', 'docs.rs', '{\"k\":1}'),"
      "('e1', 's1', 'something_new', 1000, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
      "('e3', 's1', 'session_end', 3000, 'Term', NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
  Json events = t.ok("get_telemetry_events", {{"sessionId", "s1"}});
  Json expected = Json::parse(R"([
    {"id":"e1","sessionId":"s1","eventType":"app_switch","timestamp":1000,"appInfo":null,"browserTab":null,"metadata":null},
    {"id":"e2","sessionId":"s1","eventType":"tab_switch","timestamp":2000,
     "appInfo":{"appName":"Chrome","bundleId":"com.google.Chrome","windowTitle":"Docs","activeSince":2000},
     "browserTab":{"browser":"Chrome","url":"https://docs.rs/x","title":"x — docs","domain":"docs.rs"},
     "metadata":"{\"k\":1}"},
    {"id":"e3","sessionId":"s1","eventType":"session_end","timestamp":3000,
     "appInfo":{"appName":"Term","bundleId":null,"windowTitle":null,"activeSince":3000},"browserTab":null,"metadata":null}
  ])");
  EXPECT_EQ(events, expected);
  EXPECT_TRUE(t.ok("get_telemetry_events", {{"sessionId", "other"}}).empty());
}

TEST_F(TelemetryStatsCommands, PoisonedLock) {
  t.poison();
  EXPECT_EQ(t.error("save_telemetry_stats", {{"sessionId", "s1"}, {"stats", stats()}}),
            "poisoned lock: another task failed inside");
  EXPECT_EQ(t.error("get_telemetry_stats", {{"sessionId", "s1"}}), "poisoned lock: another task failed inside");
  EXPECT_EQ(t.error("get_telemetry_events", {{"sessionId", "s1"}}), "poisoned lock: another task failed inside");
}

}  // namespace
}  // namespace quorvin::testing
