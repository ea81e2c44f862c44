/*
 * Tests saving, loading and clearing the daily calibration through the registered commands, with a
 * clock the tests control. Saving files a record under the date it carries, while loading and
 * clearing work out the current workday, which begins at 05:00 local time. Where a command's
 * answer could hide the state of the table, the tests query or change the rows with SQL.
 */
#include <gtest/gtest.h>

#include "commands/commands.h"
#include "commands/data_fixtures.h"
#include "testing/test_support.h"

namespace quorvin::testing {
namespace {

// Defaults to a complete valid record with text outside ASCII, so the round trips also cover
// encoding. Tests pass just the values they depend on.
Json calibration(const std::string& date, double score = 82.5, std::int64_t timestamp = 1740830400123) {
  Json c = Json::object();
  c["date"] = date;
  c["calibrationScore"] = score;
  c["sleepHours"] = 7.5;
  c["sleepQuality"] = 8;
  c["emotionalResidue"] = 3;
  c["emotionalState"] = "calme — 平静";
  c["distractions"] = Json::array({"phone", "Slack 💬"});
  c["timestamp"] = timestamp;
  return c;
}

class CalibrationCommands : public ::testing::Test {
 protected:
  void SetUp() override { commands::register_data_commands(t.registry, t.context); }
  TestContext t;
};

TEST_F(CalibrationCommands, SavedCalibrationLoadsBackInRecordOrder) {
  Json c = calibration("2025-03-01");
  // Sends the keys in reverse, so the order checked below must come from the command and not from
  // the input.
  t.ok("save_calibration", {{"data", reversed(c)}});
  Json loaded = t.ok("load_calibration");
  EXPECT_EQ(loaded, c);
  EXPECT_EQ(keys_of(loaded), (std::vector<std::string>{"date", "calibrationScore", "sleepHours", "sleepQuality",
                                                       "emotionalResidue", "emotionalState", "distractions",
                                                       "timestamp"}));
}

TEST_F(CalibrationCommands, EmptyDistractionsRoundTrip) {
  Json c = calibration("2025-03-01");
  c["distractions"] = Json::array();
  t.ok("save_calibration", {{"data", c}});
  EXPECT_EQ(t.ok("load_calibration"), c);
}

TEST_F(CalibrationCommands, NothingForTodayLoadsAsNull) {
  // The clock stands on 1 March, so a record for the day before exists but is not today's; loading
  // answers null instead of the latest record.
  t.ok("save_calibration", {{"data", calibration("2025-02-28")}});
  EXPECT_TRUE(t.ok("load_calibration").is_null());
}

TEST_F(CalibrationCommands, SecondSaveForADateReplacesTheFirst) {
  t.ok("save_calibration", {{"data", calibration("2025-03-01", 40)}});
  t.ok("save_calibration", {{"data", calibration("2025-03-01", 90)}});
  EXPECT_EQ(t.ok("load_calibration")["calibrationScore"], 90.0);
  auto db = t.app_state.lock();
  // Loading answers one record even if two were stored, so the rows are counted directly.
  auto stmt = (*db)->prepare("SELECT COUNT(*) FROM calibrations");
  ASSERT_TRUE(stmt && stmt->step().value());
  EXPECT_EQ(stmt->int64(0), 1);
}

TEST_F(CalibrationCommands, ZeroTimestampBecomesTheSaveTime) {
  // The extra 789 milliseconds show that the clock's full precision is kept and not cut to
  // seconds.
  t.clock.set(utc_ms("2025-03-01T12:34:56") + 789);
  t.ok("save_calibration", {{"data", calibration("2025-03-01", 70, 0)}});
  EXPECT_EQ(t.ok("load_calibration")["timestamp"], utc_ms("2025-03-01T12:34:56") + 789);
}

// The limit is exact: 04:59:59 on 2 March still belongs to 1 March, and 05:00:00 opens 2 March.
// The cases with an offset show that the local hour decides, not the UTC hour.
TEST_F(CalibrationCommands, LoadAndClearFollowTheFiveOClockWorkday) {
  struct Case {
    const char* local;
    int offset;
    const char* workday;
  };
  const Case cases[] = {
      {"2025-03-02T04:59:59", 0, "2025-03-01"},
      {"2025-03-02T05:00:00", 0, "2025-03-02"},
      {"2025-03-02T03:00:00", 60, "2025-03-01"},
      {"2025-03-02T04:59:59", -300, "2025-03-01"},
      {"2025-03-02T05:00:00", 540, "2025-03-02"},
  };
  for (const auto& c : cases) {
    t.exec("DELETE FROM calibrations");
    // Both days are stored in each round with different scores, so loading or clearing the wrong
    // one would be noticed.
    t.ok("save_calibration", {{"data", calibration("2025-03-01", 11)}});
    t.ok("save_calibration", {{"data", calibration("2025-03-02", 22)}});
    t.set_local_time(c.local, c.offset);
    EXPECT_EQ(t.ok("load_calibration")["date"], c.workday) << c.local << " " << c.offset;
    t.ok("clear_calibration");
    EXPECT_TRUE(t.ok("load_calibration").is_null()) << c.local;
    // The other day's calibration stays.
    auto db = t.app_state.lock();
    // This lock handle lives inside the loop body, so it is released before the next round runs
    // its commands.
    auto stmt = (*db)->prepare("SELECT date FROM calibrations");
    ASSERT_TRUE(stmt && stmt->step().value());
    EXPECT_NE(stmt->text(0), c.workday);
    // Together with the line above, this shows that exactly one row is left and that it is the
    // other day's.
    EXPECT_FALSE(stmt->step().value());
  }
}

TEST_F(CalibrationCommands, DateIsStoredAsGivenNotRecomputed) {
  // At 03:00 on 2 March the workday is still 1 March. The record keeps its own date of 2 March, so
  // loading finds nothing yet.
  t.set_local_time("2025-03-02T03:00:00");
  t.ok("save_calibration", {{"data", calibration("2025-03-02")}});
  EXPECT_TRUE(t.ok("load_calibration").is_null());
}

TEST_F(CalibrationCommands, UnreadableDistractionsFailTheLoad) {
  // Text that is not JSON, an object, a list of numbers and a list with a null in it: valid JSON
  // is not enough, it has to be a list of strings.
  const char* stored[] = {"not json", "{\"a\":1}", "[1,2]", "[\"ok\", null]"};
  for (const char* text : stored) {
    t.exec("DELETE FROM calibrations");
    Json c = calibration("2025-03-01");
    t.ok("save_calibration", {{"data", c}});
    // Written by SQL, because the save command takes a list and could not produce such text. The
    // samples hold no single quotes, so they can be pasted into the statement.
    t.exec(std::string("UPDATE calibrations SET distractions = '") + text + "'");
    std::string error = t.error("load_calibration");
    EXPECT_EQ(error.rfind("Failed to parse distractions JSON: ", 0), 0u) << text << " -> " << error;
    // Something must follow the prefix, so the error also gives a reason.
    EXPECT_GT(error.size(), std::string("Failed to parse distractions JSON: ").size());
  }
}

TEST_F(CalibrationCommands, ErrorsAndPoisonedLock) {
  Json c = calibration("2025-03-01");
  c["emotionalState"] = 5;
  EXPECT_NE(t.error("save_calibration", {{"data", c}}).find("invalid args `data`"), std::string::npos);
  c = calibration("2025-03-01");
  c.erase("distractions");
  EXPECT_NE(t.error("save_calibration", {{"data", c}}).find("distractions"), std::string::npos);
  // Neither refused save left a record behind.
  EXPECT_TRUE(t.ok("load_calibration").is_null());

  // Last, since no command works on this context afterwards. The calibration passed to load and
  // clear is an extra argument and does not change their answer.
  t.poison();
  for (const char* command : {"save_calibration", "load_calibration", "clear_calibration"}) {
    EXPECT_EQ(t.error(command, {{"data", calibration("2025-03-01")}}), "poisoned lock: another task failed inside");
  }
}

}  // namespace
}  // namespace quorvin::testing
