#pragma once
// The badge evaluation's inputs shared by the badge benchmarks: the stats of
// one finished session, and a store filled as a user of a year would have it.

#include <string>

#include "badges/badge_catalogue.h"
#include "testing/test_support.h"

namespace quorvin::bench {

using quorvin::Json;

inline Json session_stats() {
  return {{"stats",
           {{"sessionId", "4b1c8d2e-0c51-4a0e-9a63-5f2b8c9d1e70"},
            {"mode", "Zen"},
            {"durationMinutes", 45},
            {"finalBandwidth", 72},
            {"distractionCount", 3},
            {"delayGatesShown", 1},
            {"delayGatesReturned", 1},
            {"blocksShown", 1},
            {"extensionsSurvived", 0},
            {"totalPenalties", 18.5},
            {"totalBonuses", 6.0},
            {"completed", true},
            {"quitEarly", false}}}};
}

// A user of a year: 40 of 43 badges, daily and Zen runs of 365 days ending
// yesterday, a 52-week weekly run and counters to match.
inline void fill_year(testing::TestContext& t) {
  std::string badges;
  int n = 0;
  for (const auto& badge : quorvin::badges::catalogue()) {
    if (badge.id == "phoenix" || badge.id == "influencer" || badge.id == "legend_eternal") continue;
    if (!badges.empty()) badges += ",";
    badges += "('seed-" + std::to_string(n) + "','" + badge.id + "'," + std::to_string(1700000000000 + n) +
              ",'s','{}')";
    ++n;
  }
  t.exec("BEGIN");
  t.exec("INSERT INTO user_badges (id, badge_id, unlocked_at, session_id, metadata) VALUES " + badges);
  t.exec("INSERT INTO streaks VALUES ('d','daily',365,365,'2025-02-28',1,1),"
       "('z','zen_daily',365,365,'2025-02-28',1,1),('w','weekly',52,52,'2025-W8',1,1)");
  t.exec("INSERT INTO lifetime_stats (key, value, updated_at) VALUES ('total_sessions',700,1),"
       "('zen_sessions',400,1),('flow_sessions',200,1),('legend_sessions',30,1),"
       "('total_focus_minutes',31000,1),('best_bandwidth',100,1),('total_distractions',900,1),"
       "('total_shares',4,1)");
  t.exec("COMMIT");
}

// Transactions the context's connection has committed so far.
inline std::int64_t commits(testing::TestContext& t) {
  auto db = t.app_state.lock();
  return db ? (*db)->commits() : -1;
}

}  // namespace quorvin::bench
