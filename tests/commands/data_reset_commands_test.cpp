/*
 * Checks reset_all_data by counting the rows of each table before and after it. The fixture can
 * fill the database through commands and SQL, and the tests then compare the two sets of counts. A
 * reset empties the tables with the user's records and keeps badges, streaks, lifetime statistics
 * and the schema version. It runs in steps that are not undone when a later one fails.
 */
#include <gtest/gtest.h>

#include <map>

#include "commands/commands.h"
#include "commands/data_fixtures.h"
#include "testing/test_support.h"

namespace quorvin::testing {
namespace {

// counts() reads exactly these tables, so a table missing here would escape the before and after
// comparison.
const char* const kTables[] = {"sessions",       "reflections",     "parking_lot_items",       "calibrations",
                               "recovery_data",  "user_data",       "telemetry_events",        "session_telemetry_stats",
                               "user_badges",    "streaks",         "badge_progress",          "lifetime_stats",
                               "schema_version"};

class ResetCommand : public ::testing::Test {
 protected:
  void SetUp() override { commands::register_data_commands(t.registry, t.context); }

  // Reads the tables directly, so the result doesn't depend on the commands' own filters. For
  // example, an item that no list shows is still counted.
  std::map<std::string, std::int64_t> counts() {
    std::map<std::string, std::int64_t> out;
    // The lock stays held until the function returns, so no command can be called inside the loop.
    auto db = t.app_state.lock();
    for (const char* table : kTables) {
      auto stmt = (*db)->prepare(std::string("SELECT COUNT(*) FROM ") + table);
      // COUNT(*) yields one row even for an empty table, so a step without a row means the query
      // itself went wrong.
      EXPECT_TRUE(stmt && stmt->step().value()) << table;
      out[table] = stmt->int64(0);
    }
    return out;
  }

  // Puts at least one row into each listed table except schema_version, which is not filled here.
  // The sessions come first because the reflection, the statistics, the event and the first item
  // refer to them.
  void fill() {
    t.ok("save_session", {{"session", full_session("s1")}});
    t.ok("save_session", {{"session", started_session("s2")}});
    t.ok("save_reflection", {{"reflection",
                              {{"sessionId", "s1"}, {"whatWentWell", "w"}, {"closingEnergy", 3}, {"skipped", false},
                               {"createdAt", ""}}}});
    t.ok("save_telemetry_stats",
         {{"sessionId", "s1"},
          {"stats",
           {{"appSwitches", 1}, {"nonWhitelistedSwitches", 0}, {"tabSwitches", 0}, {"nonWhitelistedDomains", 0},
            {"timeInWhitelisted", 0}, {"timeInNonWhitelisted", 0}, {"appUsage", Json::object()},
            {"domainVisits", Json::object()}}}});
    t.exec("INSERT INTO telemetry_events (id, session_id, event_type, timestamp) VALUES ('e', 's2', 'app_switch', 1)");
    Json item = t.ok("add_parking_lot_item", {{"text", "x"}});
    // One item is linked to a session and the other is not, so the reset has to remove both kinds.
    t.ok("update_parking_lot_item", {{"id", item["id"]}, {"updates", {{"sessionId", "s1"}}}});
    t.ok("add_parking_lot_item", {{"text", "y"}});
    t.ok("save_calibration", {{"data",
                               {{"date", "2025-03-01"}, {"calibrationScore", 80}, {"sleepHours", 7}, {"sleepQuality", 7},
                                {"emotionalResidue", 2}, {"emotionalState", "ok"}, {"distractions", Json::array()},
                                {"timestamp", 1}}}});
    t.ok("save_recovery_data", {{"data",
                                 {{"sessionId", "s2"}, {"startedAt", "t"}, {"plannedDurationMinutes", 25},
                                  {"mode", "Zen"}, {"elapsedSeconds", 60}, {"whitelistedApps", Json::array()},
                                  {"whitelistedTabs", Json::array()}}}});
    t.ok("save_user", {{"firstName", "Ann"}});
    // These four tables are filled by SQL; they are the ones the reset must leave alone.
    t.exec("INSERT INTO user_badges (id, badge_id, unlocked_at) VALUES ('b', 'first_session', 1)");
    t.exec("INSERT INTO streaks (id, streak_type, current_count, updated_at) VALUES ('st', 'daily', 3, 1)");
    t.exec("INSERT INTO badge_progress (badge_id, target_value, updated_at) VALUES ('p', 10, 1)");
    t.exec("INSERT INTO lifetime_stats (key, value, updated_at) VALUES ('total_sessions', 2, 1)");
  }

  TestContext t;
};

TEST_F(ResetCommand, EmptyDatabaseResetsFine) {
  auto before = counts();
  EXPECT_TRUE(t.ok("reset_all_data").is_null());
  // schema_version is among the counts, so this also shows that a reset of an empty database keeps
  // its rows.
  EXPECT_EQ(counts(), before);
}

TEST_F(ResetCommand, FullDatabaseLosesTheUsersRecordsButKeepsBadgesAndSchema) {
  fill();
  auto before = counts();
  EXPECT_TRUE(t.ok("reset_all_data").is_null());
  auto after = counts();
  for (const char* table : {"sessions", "reflections", "parking_lot_items", "calibrations", "recovery_data",
                            "user_data", "telemetry_events", "session_telemetry_stats"}) {
    // Without this check, a table that fill() forgot would pass the zero check without proving
    // anything.
    EXPECT_GT(before[table], 0) << table;
    EXPECT_EQ(after[table], 0) << table;
  }
  for (const char* table : {"user_badges", "streaks", "badge_progress", "lifetime_stats", "schema_version"}) {
    EXPECT_EQ(after[table], before[table]) << table;
    EXPECT_GT(after[table], 0) << table;
  }
  // The commands must agree with the counts: after a reset they answer null, as in a new database.
  EXPECT_TRUE(t.ok("get_user").is_null());
  EXPECT_TRUE(t.ok("get_recovery_data").is_null());
}

TEST_F(ResetCommand, StopsAtTheFirstFailureAndKeepsEarlierSteps) {
  fill();
  // The trigger makes deleting a session fail with its own text, which the command passes on after
  // its prefix. Reflections and parking lot items are deleted before that point.
  t.exec("CREATE TRIGGER keep_sessions BEFORE DELETE ON sessions BEGIN SELECT RAISE(ABORT, 'sessions are pinned'); END");
  EXPECT_EQ(t.error("reset_all_data"), "Failed to delete all sessions: sessions are pinned");
  auto after = counts();
  EXPECT_EQ(after["reflections"], 0);        // step 1 done
  EXPECT_EQ(after["parking_lot_items"], 0);  // step 2 done
  // ABORT undoes the failed DELETE statement, so both sessions remain. The deletions of the
  // earlier steps stay in effect, so they are not part of one transaction with this one.
  EXPECT_EQ(after["sessions"], 2);           // step 3 failed
  EXPECT_EQ(after["calibrations"], 1);       // later steps not run
  EXPECT_EQ(after["recovery_data"], 1);
  EXPECT_EQ(after["user_data"], 1);
}

}  // namespace
}  // namespace quorvin::testing
