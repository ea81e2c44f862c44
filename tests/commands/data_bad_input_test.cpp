/*
 * Sends malformed, oversized and SQL-like arguments to the data commands and checks that bad input
 * is refused with no effect while unusual but valid input is stored exactly. The fixture first
 * fills the store with one valid record of several kinds. Refusals are judged by comparing a
 * snapshot of the commands' answers taken before and after the calls. Accepted input is judged by
 * reading it back through the matching command.
 */
#include <gtest/gtest.h>

#include "commands/commands.h"
#include "commands/data_fixtures.h"
#include "testing/test_support.h"

namespace quorvin::testing {
namespace {

// Wraps the value from the inside out in a loop: depth 2 turns "bottom" into [["bottom"]]. Moving
// the value avoids copying the whole tree at each level.
Json deeply_nested(int depth) {
  Json value = "bottom";
  for (int i = 0; i < depth; ++i) value = Json::array({std::move(value)});
  return value;
}

// A valid record that the setup saves and that the tests copy and spoil in one field, so a refusal
// points at that field.
Json calibration() {
  return {{"date", "2025-03-01"}, {"calibrationScore", 80}, {"sleepHours", 7}, {"sleepQuality", 7},
          {"emotionalResidue", 2}, {"emotionalState", "ok"}, {"distractions", {"phone"}}, {"timestamp", 1}};
}

// startedAt is merely "t", and the setup still expects this record to be saved: here the field has
// to be text, not a real date.
Json recovery() {
  return {{"sessionId", "s1"},   {"startedAt", "t"}, {"plannedDurationMinutes", 25}, {"mode", "Zen"},
          {"elapsedSeconds", 60}, {"whitelistedApps", {"Code"}}, {"whitelistedTabs", Json::array()}};
}

class BadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    commands::register_data_commands(t.registry, t.context);
    t.ok("save_session", {{"session", full_session("s1")}});
    t.ok("save_calibration", {{"data", calibration()}});
    t.ok("save_recovery_data", {{"data", recovery()}});
    t.ok("save_user", {{"email", "a@b"}});
    // Kept because the id is assigned by the store, and the update cases need one that exists.
    item_ = t.ok("add_parking_lot_item", {{"text", "keep me"}});
  }

  // Everything the commands can show, to compare before and after.
  Json snapshot() {
    // The braces build one JSON array of six answers, so a single comparison covers them all.
    return {t.ok("get_all_sessions"), t.ok("load_calibration"), t.ok("get_recovery_data"), t.ok("get_user"),
            t.ok("get_active_parking_lot_items"), t.ok("get_telemetry_stats", {{"sessionId", "s1"}})};
  }

  TestContext t;
  Json item_;
};

// The spoiled sessions reuse the id s1, which is already stored. If one were accepted, it would
// overwrite that record and the snapshots would differ.
TEST_F(BadInput, MalformedArgumentsAreRejectedAndChangeNothing) {
  const Json before = snapshot();
  Json session_bad_count = full_session("s1");
  // A fraction where a whole number is needed: it must be refused, not rounded.
  session_bad_count["plannedDurationMinutes"] = 2.5;
  Json session_overflow = full_session("s1");
  // This is 2 to the power 32, one more than an unsigned 32-bit integer can hold, so a narrowing
  // conversion would silently turn it into 0.
  session_overflow["distractionAttempts"] = 4294967296LL;
  Json session_bool = full_session("s1");
  session_bool["interventionsUsed"] = true;
  Json session_null_required = full_session("s1");
  // A required field that is present but null is a different case from one that is absent, as in
  // session_missing, and both must be refused.
  session_null_required["startedAt"] = nullptr;
  Json session_missing = full_session("s1");
  session_missing.erase("timelineBlocks");
  Json session_nested = full_session("s1");
  session_nested["timelineBlocks"] = deeply_nested(5000);
  Json session_block_missing_state = full_session("s1");
  // The list itself is well formed; the fault lies one level down, in a block that has just start
  // and end.
  session_block_missing_state["timelineBlocks"] = Json::parse(R"([{"start":0,"end":5}])");
  Json calibration_text_count = calibration();
  calibration_text_count["sleepQuality"] = "7";
  Json recovery_bad_list = recovery();
  recovery_bad_list["whitelistedApps"] = Json::array({Json::object()});
  Json stats_negative_map = {{"appSwitches", 1}, {"nonWhitelistedSwitches", 0}, {"tabSwitches", 0},
                             {"nonWhitelistedDomains", 0}, {"timeInWhitelisted", 0}, {"timeInNonWhitelisted", 0},
                             {"appUsage", Json::array()}, {"domainVisits", Json::object()}};

  // Covers arguments that are not an object at all, missing keys, and values of the wrong type at
  // the top level or further inside. The update cases use a real item id where the updates are at
  // fault, so the refusal cannot come from an unknown id.
  const std::vector<std::pair<std::string, Json>> calls = {
      {"save_session", Json::array()},
      {"save_session", "session"},
      {"save_session", 42},
      {"save_session", Json::object()},
      {"save_session", {{"session", "not an object"}}},
      {"save_session", {{"session", Json::array({full_session("s1")})}}},
      {"save_session", {{"session", session_bad_count}}},
      {"save_session", {{"session", session_overflow}}},
      {"save_session", {{"session", session_bool}}},
      {"save_session", {{"session", session_null_required}}},
      {"save_session", {{"session", session_missing}}},
      {"save_session", {{"session", session_nested}}},
      {"save_session", {{"session", session_block_missing_state}}},
      {"get_session", Json::object()},
      {"get_session", {{"sessionId", 1}}},
      {"get_all_sessions", {{"startDate", 20250301}}},
      {"save_calibration", {{"data", calibration_text_count}}},
      {"save_calibration", {{"data", deeply_nested(5000)}}},
      {"save_reflection", {{"reflection", Json::object()}}},
      {"get_reflection", {{"sessionId", nullptr}}},
      {"save_user", {{"defaultMode", Json::object()}}},
      {"save_recovery_data", {{"data", recovery_bad_list}}},
      {"save_recovery_data", Json::array({recovery()})},
      {"add_parking_lot_item", Json::object()},
      {"add_parking_lot_item", {{"text", nullptr}}},
      {"add_parking_lot_item", {{"text", Json::array({"a"})}}},
      {"update_parking_lot_item", {{"id", item_["id"]}}},
      {"update_parking_lot_item", {{"id", item_["id"]}, {"updates", "status=DONE"}}},
      {"update_parking_lot_item", {{"updates", Json::object()}}},
      {"delete_parking_lot_item", {{"id", 7}}},
      {"save_telemetry_stats", {{"sessionId", "s1"}, {"stats", stats_negative_map}}},
      {"save_telemetry_stats", {{"sessionId", "s1"}}},
      {"get_telemetry_stats", Json::object()},
      {"get_telemetry_events", {{"sessionId", false}}},
  };
  for (const auto& [command, args] : calls) {
    Result result = t.invoke(command, args);
    // The arguments are cut to 200 characters because some of them nest 5000 levels deep and would
    // flood the output.
    ASSERT_FALSE(result.has_value()) << command << " accepted " << args.dump().substr(0, 200);
    EXPECT_NE(result.error().find("invalid args"), std::string::npos) << command << ": " << result.error();
  }
  // One comparison after the whole run is enough, as a change made by any of the calls would still
  // be visible.
  EXPECT_EQ(snapshot(), before);
}

TEST_F(BadInput, MegabyteTextsAreStoredFaithfully) {
  std::string huge;
  // Mixes UTF-8 characters of two, three and four bytes with a quote, a backslash and a newline,
  // which all need care in JSON. Whole units are appended, so no character is cut at the end.
  const std::string unit = "Zoë 集中 \"\\ 🚀\n";
  while (huge.size() < 1024 * 1024) huge += unit;

  Json session = full_session("big");
  session["intention"] = huge;
  session["whitelistedTabs"] = Json::array({{{"url", huge}, {"title", huge}, {"purpose", nullptr}}});
  t.ok("save_session", {{"session", session}});
  // EXPECT_TRUE keeps a megabyte out of the failure message.
  EXPECT_TRUE(t.ok("get_session", {{"sessionId", "big"}}) == session);

  // Gives the new item a later time than the one from the setup, so that it comes first in the
  // list and stored[0] below is the huge one.
  t.clock.advance_ms(1);
  Json item = t.ok("add_parking_lot_item", {{"text", huge}});
  EXPECT_TRUE(item["text"] == huge);
  t.ok("update_parking_lot_item", {{"id", item["id"]}, {"updates", {{"tags", {huge}}}}});
  Json stored = t.ok("get_active_parking_lot_items");
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_TRUE(stored[0]["text"] == huge);
  EXPECT_TRUE(stored[0]["tags"] == Json::array({huge}));

  t.ok("save_user", {{"operatorName", huge}});
  EXPECT_TRUE(t.ok("get_user")["operatorName"] == huge);
}

TEST_F(BadInput, DeepNestingUnderAnUnknownKeyIsIgnored) {
  Json session = full_session("s1");
  // Changing a known field proves that the save really took place; otherwise the record from the
  // setup could pass for the result.
  session["intention"] = "changed";
  session["extra"] = deeply_nested(5000);
  t.ok("save_session", {{"session", session}, {"alsoExtra", deeply_nested(5000)}});
  // The unknown key must not come back, so it is removed from the expected record as well.
  session.erase("extra");
  EXPECT_EQ(t.ok("get_session", {{"sessionId", "s1"}}), session);
}

TEST_F(BadInput, SqlInTextIsStoredAsText) {
  const std::string text = "x'); DROP TABLE sessions; --";
  t.clock.advance_ms(1);
  t.ok("add_parking_lot_item", {{"text", text}});
  // An id that matches nothing answers null, not an error. If the quote ended the value, the OR
  // condition would match s1 and a session would come back.
  EXPECT_TRUE(t.ok("get_session", {{"sessionId", "' OR 1=1 --"}}).is_null());
  // Taken as SQL, the start date would make the condition true for s1; taken as text, it leaves
  // the range empty. The next line shows that the table and its session are still there.
  EXPECT_EQ(t.ok("get_all_sessions", {{"startDate", "2025-03-01' OR '1'='1"}, {"endDate", "2025-03-01"}}).size(), 0u);
  EXPECT_EQ(t.ok("get_all_sessions").size(), 1u);
  EXPECT_EQ(t.ok("get_active_parking_lot_items")[0]["text"], text);
}

}  // namespace
}  // namespace quorvin::testing
