#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/commands.h"
#include "testing/test_support.h"

namespace quorvin::testing {

// The badge commands over a fresh store, with helpers to send session
// summaries the way the page does at the end of a session.
class BadgeCommandsTest : public ::testing::Test {
 protected:
  BadgeCommandsTest() { commands::register_badge_commands(t.registry, t.context); }

  // A completed 10-minute Zen session ending at bandwidth 50 with two
  // distractions: on its own it unlocks nothing but the session-count badges
  // (six of them make the first focus hour).
  static Json session(const Json& overrides = Json::object()) {
    Json stats = {{"sessionId", "session-1"},   {"mode", "Zen"},          {"durationMinutes", 10},
                  {"finalBandwidth", 50},        {"distractionCount", 2},  {"delayGatesShown", 0},
                  {"delayGatesReturned", 0},     {"blocksShown", 0},       {"extensionsSurvived", 0},
                  {"totalPenalties", 12.5},      {"totalBonuses", 3.0},    {"completed", true},
                  {"quitEarly", false}};
    for (const auto& [key, value] : overrides.items()) stats[key] = value;
    return stats;
  }

  Json evaluate(const Json& overrides = Json::object()) {
    return t.ok("evaluate_badges_for_session", {{"stats", session(overrides)}});
  }

  // Evaluates a default session at a local wall time "YYYY-MM-DDTHH:MM:SS".
  Json evaluate_at(const std::string& local, const Json& overrides = Json::object()) {
    t.set_local_time(local);
    return evaluate(overrides);
  }

  static std::vector<std::string> unlocked_ids(const Json& result) {
    std::vector<std::string> ids;
    for (const Json& badge : result.at("unlocked")) ids.push_back(badge.at("badgeId").get<std::string>());
    return ids;
  }

  std::int64_t stat(const std::string& key) { return t.ok("get_stat", {{"key", key}}).get<std::int64_t>(); }

  Json streak(const std::string& type) { return t.ok("get_streak", {{"streakType", type}}); }

  // Stores badges as already unlocked, behind the evaluator's back.
  void store_badges(const std::vector<std::string>& ids) {
    int n = 0;
    for (const std::string& id : ids) {
      t.exec("INSERT INTO user_badges (id, badge_id, unlocked_at) VALUES ('seed-" + std::to_string(n) + "', '" + id +
             "', " + std::to_string(1000 + n) + ")");
      ++n;
    }
  }

  // A streak row as an earlier run of the program would have left it.
  void store_streak(const std::string& type, int count, int longest, const std::string& last_activity) {
    t.exec("INSERT INTO streaks (id, streak_type, current_count, longest_count, last_activity_date, started_at, "
           "updated_at) VALUES ('seed-" + type + "', '" + type + "', " + std::to_string(count) + ", " +
           std::to_string(longest) + ", '" + last_activity + "', 1, 1)");
  }

  // The first column of the first row of a query, read behind the commands' backs.
  std::int64_t query_int(const std::string& sql) {
    auto db = t.app_state.lock();
    EXPECT_TRUE(db.has_value());
    if (!db) return -1;
    auto statement = (*db)->prepare(sql);
    EXPECT_TRUE(statement.has_value()) << sql;
    if (!statement) return -1;
    auto row = statement->step();
    EXPECT_TRUE(row.has_value() && *row) << sql;
    return row && *row ? statement->int64(0) : -1;
  }

  TestContext t;
};

}  // namespace quorvin::testing
