/*
 * Checks the commands for reflections, the user profile and the recovery snapshot. Each kind of
 * record has its own rule for saving twice: a reflection and a snapshot are replaced as a whole,
 * while the user is merged field by field. The tests save through the commands and read back the
 * same way, using SQL to plant values the commands would not store. A reflection needs its session
 * saved beforehand; the user and the snapshot are saved here without one.
 */
#include <gtest/gtest.h>

#include "commands/commands.h"
#include "commands/data_fixtures.h"
#include "testing/test_support.h"

namespace quorvin::testing {
namespace {

class ProfileCommands : public ::testing::Test {
 protected:
  void SetUp() override { commands::register_data_commands(t.registry, t.context); }
  TestContext t;
};

// The createdAt given here is deliberately not a date: the command requires the key, but its value
// does not come back on reading.
Json reflection(const std::string& session_id, const Json& notes = "Slack pinged 3×", bool skipped = false) {
  Json r = Json::object();
  r["sessionId"] = session_id;
  r["whatWentWell"] = "Deep work — 深い";
  r["frictionNotes"] = notes;
  r["closingEnergy"] = 4;
  r["skipped"] = skipped;
  r["createdAt"] = "whatever the page sent";
  return r;
}

// Keys are assigned in the order get_recovery_data answers them, so the result can be compared
// directly.
Json recovery(const Json& apps = Json::array({"Code", "Terminal ✓"})) {
  Json d = Json::object();
  d["sessionId"] = "s1";
  d["startedAt"] = "2025-03-01T09:00:00.000Z";
  d["plannedDurationMinutes"] = 45;
  d["mode"] = "Zen";
  d["intention"] = "Rédiger";
  d["elapsedSeconds"] = 1234;
  d["bandwidthAtPause"] = 67.5;
  d["whitelistedApps"] = apps;
  d["whitelistedTabs"] = Json::array({"github.com"});
  return d;
}

TEST_F(ProfileCommands, ReflectionRoundTripsWithReadTimeAsCreatedAt) {
  t.ok("save_session", {{"session", started_session("s1")}});
  // Sent in reverse key order, while the answer has to come back in record order.
  t.ok("save_reflection", {{"reflection", reversed(reflection("s1"))}});
  // The clock is set after saving, so the expected createdAt can only be the time of the read. The
  // 250 ms appear as ".250".
  t.clock.set(utc_ms("2025-03-01T12:00:00") + 250);
  Json got = t.ok("get_reflection", {{"sessionId", "s1"}});
  Json expected = reflection("s1");
  expected["createdAt"] = "2025-03-01T12:00:00.250+00:00";
  EXPECT_EQ(got, expected);

  t.clock.set(utc_ms("2025-03-01T12:00:01"));
  // A second read gives a new createdAt for the same row, and a whole second is written without a
  // fraction.
  EXPECT_EQ(t.ok("get_reflection", {{"sessionId", "s1"}})["createdAt"], "2025-03-01T12:00:01+00:00");
}

TEST_F(ProfileCommands, SkippedReflectionWithoutNotesAndReplacement) {
  t.ok("save_session", {{"session", started_session("s1")}});
  t.ok("save_reflection", {{"reflection", reflection("s1")}});
  Json skipped = reflection("s1", nullptr, true);
  // The key is removed altogether, so this covers missing notes and not a null.
  skipped.erase("frictionNotes");
  skipped["whatWentWell"] = "";
  // The second save replaces the row: the earlier notes must become null, not linger as they would
  // in a merge.
  t.ok("save_reflection", {{"reflection", skipped}});
  Json got = t.ok("get_reflection", {{"sessionId", "s1"}});
  EXPECT_EQ(got["whatWentWell"], "");
  EXPECT_TRUE(got["frictionNotes"].is_null());
  EXPECT_EQ(got["skipped"], true);
  // A session without a reflection answers null and not an error.
  EXPECT_TRUE(t.ok("get_reflection", {{"sessionId", "other"}}).is_null());
}

TEST_F(ProfileCommands, AnyNonZeroSkippedReadsTrue) {
  t.ok("save_session", {{"session", started_session("s1")}});
  t.ok("save_reflection", {{"reflection", reflection("s1")}});
  // The commands take a boolean, so a number such as 7 has to be planted by SQL.
  t.exec("UPDATE reflections SET skipped = 7");
  EXPECT_EQ(t.ok("get_reflection", {{"sessionId", "s1"}})["skipped"], true);
}

TEST_F(ProfileCommands, ReflectionForAnUnsavedSessionFailsOnTheForeignKey) {
  std::string error = t.error("save_reflection", {{"reflection", reflection("ghost")}});
  EXPECT_EQ(error, "Failed to save reflection: FOREIGN KEY constraint failed");
}

TEST_F(ProfileCommands, ReflectionNeedsCreatedAtOnInput) {
  Json r = reflection("s1");
  r.erase("createdAt");
  // No session was saved, so a foreign key error would also be possible here. Looking for
  // "createdAt" shows that the arguments are checked first.
  EXPECT_NE(t.error("save_reflection", {{"reflection", r}}).find("createdAt"), std::string::npos);
}

TEST_F(ProfileCommands, UserMergesAndNeverClears) {
  // Before the first save there is no user at all, not a record full of nulls.
  EXPECT_TRUE(t.ok("get_user").is_null());
  t.ok("save_user", {{"firstName", "Zoë"}});
  // Fields never given read as null, except defaultMode, which starts as Flow.
  EXPECT_EQ(t.ok("get_user"), Json::parse(R"({"email":null,"firstName":"Zoë","operatorName":null,"defaultMode":"Flow"})"));

  t.ok("save_user", {{"email", "zoe@example.org"}, {"operatorName", "Z"}});
  // The null firstName leaves "Zoë" in place and the unknown key is ignored, so of these three
  // only defaultMode changes.
  t.ok("save_user", {{"defaultMode", "Legend"}, {"firstName", nullptr}, {"unknown", 1}});
  Json user = t.ok("get_user");
  EXPECT_EQ(user, Json::parse(R"({"email":"zoe@example.org","firstName":"Zoë","operatorName":"Z","defaultMode":"Legend"})"));
  EXPECT_EQ(keys_of(user), (std::vector<std::string>{"email", "firstName", "operatorName", "defaultMode"}));

  t.ok("save_user", Json::object());
  EXPECT_EQ(t.ok("get_user"), user);
}

TEST_F(ProfileCommands, UserArgumentOfWrongTypeIsRejectedBeforeAnythingChanges) {
  t.ok("save_user", {{"firstName", "Ann"}});
  // The email is valid, but it arrives with a bad firstName. The call must fail as a whole, which
  // the null email below confirms.
  EXPECT_NE(t.error("save_user", {{"firstName", 3}, {"email", "x@y"}}).find("firstName"), std::string::npos);
  EXPECT_TRUE(t.ok("get_user")["email"].is_null());
}

TEST_F(ProfileCommands, RecoverySnapshotRoundTripsAndIsReplacedAndCleared) {
  EXPECT_TRUE(t.ok("get_recovery_data").is_null());
  t.ok("save_recovery_data", {{"data", reversed(recovery())}});
  Json got = t.ok("get_recovery_data");
  EXPECT_EQ(got, recovery());
  EXPECT_EQ(keys_of(got), (std::vector<std::string>{"sessionId", "startedAt", "plannedDurationMinutes", "mode",
                                                    "intention", "elapsedSeconds", "bandwidthAtPause",
                                                    "whitelistedApps", "whitelistedTabs"}));

  // Saves over the first snapshot. A null intention and a missing bandwidthAtPause must both read
  // as null, not keep "Rédiger" and 67.5.
  Json second = recovery(Json::array());
  second["intention"] = nullptr;
  second.erase("bandwidthAtPause");
  t.ok("save_recovery_data", {{"data", second}});
  second["bandwidthAtPause"] = nullptr;
  got = t.ok("get_recovery_data");
  EXPECT_EQ(got["intention"], nullptr);
  EXPECT_EQ(got["bandwidthAtPause"], nullptr);
  EXPECT_EQ(got["whitelistedApps"], Json::array());

  t.ok("clear_recovery_data");
  EXPECT_TRUE(t.ok("get_recovery_data").is_null());
  // Clearing when nothing is stored succeeds as well, so callers need not check first.
  t.ok("clear_recovery_data");
}

TEST_F(ProfileCommands, RecoveryRowsReadTolerantly) {
  // Three fallbacks in one row: "zen" in lower case reads as Flow, a NULL list as empty, and a
  // list of numbers as empty because the entries must be strings.
  t.exec(
      "INSERT INTO recovery_data (id, session_id, started_at, planned_duration_minutes, mode, elapsed_seconds, "
      "whitelisted_apps, whitelisted_tabs) VALUES (1, 's', 't', 10, 'zen', 5, NULL, '[1,2]')");
  Json got = t.ok("get_recovery_data");
  EXPECT_EQ(got["mode"], "Flow");
  EXPECT_EQ(got["whitelistedApps"], Json::array());
  EXPECT_EQ(got["whitelistedTabs"], Json::array());
  // The counterpart: a listed mode and a list of strings are read as they stand, while text that
  // isn't JSON still gives an empty list.
  t.exec("UPDATE recovery_data SET mode = 'Legend', whitelisted_apps = 'nope', whitelisted_tabs = '[\"a\"]'");
  got = t.ok("get_recovery_data");
  EXPECT_EQ(got["mode"], "Legend");
  EXPECT_EQ(got["whitelistedApps"], Json::array());
  EXPECT_EQ(got["whitelistedTabs"], Json::array({"a"}));
}

TEST_F(ProfileCommands, RecoveryModeOutsideTheTableIsAnArgumentError) {
  Json d = recovery();
  d["mode"] = "Turbo";
  std::string error = t.error("save_recovery_data", {{"data", d}});
  EXPECT_NE(error.find("invalid args `data` for command `save_recovery_data`"), std::string::npos) << error;
  // The rejected snapshot must not have been stored, not even with a fallback mode.
  EXPECT_TRUE(t.ok("get_recovery_data").is_null());
}

TEST_F(ProfileCommands, PoisonedLock) {
  t.poison();
  // The arguments are well formed, so each command gets past argument parsing and has to answer
  // with the lock error.
  const std::vector<std::pair<std::string, Json>> calls = {
      {"save_reflection", {{"reflection", reflection("s1")}}},
      {"get_reflection", {{"sessionId", "s1"}}},
      {"save_user", {{"email", "a"}}},
      {"get_user", Json::object()},
      {"save_recovery_data", {{"data", recovery()}}},
      {"get_recovery_data", Json::object()},
      {"clear_recovery_data", Json::object()},
      {"reset_all_data", Json::object()},
  };
  for (const auto& [command, args] : calls) {
    EXPECT_EQ(t.error(command, args), "poisoned lock: another task failed inside") << command;
  }
}

}  // namespace
}  // namespace quorvin::testing
