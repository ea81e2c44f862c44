/*
 * Feeds session summaries to evaluate_badges_for_session and checks what comes of them: lifetime
 * counters, streak rows, unlocked badges, progress entries and the lines printed to stdout. An
 * evaluation raises the counters first, then the streaks, then unlocks badges, which is why a
 * failure halfway leaves the earlier writes in place. Unlocks come from the catalogue, from custom
 * rules such as night_owl, or from a meta pass, and the printed line tells which. Sessions in one
 * test share a store and a clock, so earlier sessions decide what later ones unlock; the table
 * tests therefore clear tables between cases and store first_blood beforehand.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "badges/badge_fixture.h"

namespace quorvin::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Ids = std::vector<std::string>;

class BadgeEvaluationTest : public BadgeCommandsTest {};

TEST_F(BadgeEvaluationTest, FirstCompletedSessionOfAFreshStore) {
  ::testing::internal::CaptureStdout();
  // The capture spans this one call, so the comparison below sees just the lines the evaluation
  // printed.
  Json result = evaluate();
  std::string out = ::testing::internal::GetCapturedStdout();
  const std::int64_t now = utc_ms("2025-03-01T12:00:00");

  EXPECT_THAT(unlocked_ids(result), ElementsAre("first_blood"));
  // The metadata is JSON kept as text, so the comparison is character by character: the member
  // order and the fraction in 3.0 matter. The id is empty in the returned record.
  EXPECT_EQ(result.at("unlocked")[0],
            Json::parse(R"({"id":"","badgeId":"first_blood","unlockedAt":)" + std::to_string(now) +
                        R"(,"sessionId":"session-1","metadata":"{\"sessionId\":\"session-1\",\"mode\":\"Zen\",)"
                        R"(\"durationMinutes\":10,\"finalBandwidth\":50,\"distractionCount\":2,)"
                        R"(\"delayGatesShown\":0,\"delayGatesReturned\":0,\"blocksShown\":0,)"
                        R"(\"extensionsSurvived\":0,\"totalPenalties\":12.5,\"totalBonuses\":3.0,)"
                        R"(\"completed\":true,\"quitEarly\":false}"})"));
  EXPECT_EQ(out, "[Badges] Unlocked: 🩸 - First Blood\n");

  // One entry per session-count, mode-count and focus-minute badge, all still
  // reported for the badge that unlocks in this very pass.
  const Json& progress = result.at("progressUpdates");
  // Six session-count, five mode-count and three focus-minute badges make 14.
  ASSERT_EQ(progress.size(), 14u);
  Ids progress_ids;
  for (const Json& p : progress) progress_ids.push_back(p.at("badgeId"));
  EXPECT_EQ(progress_ids, (Ids{"first_blood", "getting_started", "double_digits", "quarter_century", "fifty_club",
                               "centurion", "zen_initiate", "flow_rider", "legend_born", "legend_proven",
                               "legend_eternal", "hour_hero", "time_thief", "time_lord"}));
  EXPECT_EQ(progress[0], Json::parse(R"({"badgeId":"first_blood","currentValue":1,"targetValue":1,"updatedAt":)" +
                                     std::to_string(now) + "}"));
  // One session so far, out of the five that getting_started needs.
  EXPECT_EQ(progress[1].at("currentValue"), 1);
  EXPECT_EQ(progress[1].at("targetValue"), 5);
  EXPECT_EQ(progress[7].at("currentValue"), 0);  // flow_rider: no Flow session yet
  // hour_hero counts lifetime minutes: this 10-minute session is 10 of 60.
  EXPECT_EQ(progress[11].at("currentValue"), 10);
  EXPECT_EQ(progress[11].at("targetValue"), 60);

  const Json& streaks = result.at("streakUpdates");
  // The order is fixed: daily, then the session's mode, then weekly. Later tests pick streaks out
  // by these positions.
  ASSERT_EQ(streaks.size(), 3u);
  const char* types[] = {"daily", "zen_daily", "weekly"};
  // The weekly streak keeps an ISO week key instead of a date, with no leading zero. 2025-03-01 is
  // a Saturday in week 9, which runs from 02-24 to 03-02.
  const char* last[] = {"2025-03-01", "2025-03-01", "2025-W9"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(streaks[i].at("streakType"), types[i]);
    EXPECT_EQ(streaks[i].at("currentCount"), 1);
    EXPECT_EQ(streaks[i].at("longestCount"), 1);
    EXPECT_EQ(streaks[i].at("lastActivityDate"), last[i]);
    EXPECT_EQ(streaks[i].at("startedAt"), now);
    EXPECT_EQ(streaks[i].at("updatedAt"), now);
    EXPECT_EQ(streaks[i].at("id").get<std::string>().size(), 36u);
  }

  EXPECT_EQ(stat("total_sessions"), 1);
  EXPECT_EQ(stat("zen_sessions"), 1);
  EXPECT_EQ(stat("total_focus_minutes"), 10);
  // The per-day counter carries the local date in its key.
  EXPECT_EQ(stat("sessions_20250301"), 1);
  EXPECT_EQ(stat("best_bandwidth"), 50);
  EXPECT_EQ(stat("total_distractions"), 2);
  // Stays 0 because the default summary has two distractions.
  EXPECT_EQ(stat("perfect_sessions"), 0);
  EXPECT_EQ(stat("quit_early_count"), 0);

  // The stored row got its own id; the returned record keeps the empty one.
  Json stored = t.ok("get_badges");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].at("id").get<std::string>().size(), 36u);
  EXPECT_EQ(stored[0].at("metadata"), result.at("unlocked")[0].at("metadata"));
}

TEST_F(BadgeEvaluationTest, FirstLegendSessionAlsoUnlocksLegendBorn) {
  // Both badges rest on a first session, one of any mode and one of Legend, and are listed in
  // catalogue order.
  EXPECT_THAT(unlocked_ids(evaluate({{"mode", "Legend"}})), ElementsAre("first_blood", "legend_born"));
  EXPECT_EQ(stat("legend_sessions"), 1);
  EXPECT_EQ(streak("legend_daily").at("currentCount"), 1);
}

TEST_F(BadgeEvaluationTest, OptionalCountersFollowTheSession) {
  // No distractions and both gates returned make this a perfect session and a perfect return. It
  // is completed as well as quit early, so the quit is counted too.
  evaluate({{"distractionCount", 0},
            {"delayGatesShown", 2},
            {"delayGatesReturned", 2},
            {"extensionsSurvived", 3},
            {"quitEarly", true}});
  // One gate returned out of three is no perfect return, so that counter stays at 1.
  evaluate({{"distractionCount", 4}, {"delayGatesShown", 3}, {"delayGatesReturned", 1}, {"finalBandwidth", 70}});
  EXPECT_EQ(stat("perfect_sessions"), 1);
  EXPECT_EQ(stat("perfect_return_sessions"), 1);
  EXPECT_EQ(stat("total_extensions_survived"), 3);
  EXPECT_EQ(stat("quit_early_count"), 1);
  EXPECT_EQ(stat("total_distractions"), 4);
  // Keeps the highest value, 70 over the default 50 of the first session, where the other counters
  // add up.
  EXPECT_EQ(stat("best_bandwidth"), 70);
  EXPECT_EQ(stat("sessions_20250301"), 2);
}

TEST_F(BadgeEvaluationTest, ConsecutiveDaysBuildTheStreakAndAGapRestartsIt) {
  struct Day {
    const char* local;
    int daily;
    int longest;
    bool trilogy;
  };
  // A step of one day adds 1, a longer one restarts at 1, and the longest count never shrinks.
  // From 03-03 to 03-05 is two days, so the run of 3 drops to 1 while the longest stays 3.
  const Day days[] = {
      {"2025-03-01T12:00:00", 1, 1, false},
      {"2025-03-02T09:00:00", 2, 2, false},
      {"2025-03-03T23:59:00", 3, 3, true},
      {"2025-03-05T12:00:00", 1, 3, false},  // 03-04 missed
      {"2025-03-06T12:00:00", 2, 3, false},
  };
  for (const Day& day : days) {
    SCOPED_TRACE(day.local);
    Json result = evaluate_at(day.local);
    const Json& daily = result.at("streakUpdates")[0];
    EXPECT_EQ(daily.at("currentCount"), day.daily);
    EXPECT_EQ(daily.at("longestCount"), day.longest);
    EXPECT_EQ(daily.at("lastActivityDate"), std::string(day.local).substr(0, 10));
    // Looks for this one id because other badges unlock along the way, such as first_blood on the
    // first day.
    bool trilogy = false;
    for (const std::string& id : unlocked_ids(result)) trilogy |= id == "three_day_streak";
    EXPECT_EQ(trilogy, day.trilogy);
  }
  // The restart on 03-05 began a new run.
  EXPECT_EQ(streak("daily").at("startedAt"), utc_ms("2025-03-05T12:00:00"));
}

TEST_F(BadgeEvaluationTest, ModeStreaksCountOnlyTheirOwnMode) {
  // Modes are matched without regard to case: Flow and FLOW feed the same counter and the same
  // streak.
  evaluate_at("2025-03-01T12:00:00", {{"mode", "Flow"}});
  evaluate_at("2025-03-02T12:00:00", {{"mode", "zen"}});
  Json result = evaluate_at("2025-03-03T12:00:00", {{"mode", "FLOW"}});
  // The daily streak takes a session of whatever mode, so three days in a row give 3.
  EXPECT_EQ(result.at("streakUpdates")[0].at("currentCount"), 3);
  EXPECT_EQ(result.at("streakUpdates")[1].at("streakType"), "flow_daily");
  EXPECT_EQ(result.at("streakUpdates")[1].at("currentCount"), 1);  // 03-02 had no Flow session
  EXPECT_EQ(stat("flow_sessions"), 2);
  EXPECT_EQ(stat("zen_sessions"), 1);
}

TEST_F(BadgeEvaluationTest, SecondSessionOnTheSameDayLeavesStreaksAndAThirdIsATripleThreat) {
  // The hours lie outside the night_owl and early_bird range, and three sessions fall short of
  // getting_started, so only the same-day badge can appear.
  Json first = evaluate_at("2025-03-01T09:00:00");
  Json second = evaluate_at("2025-03-01T14:00:00");
  // Unchanged and not rewritten: the update time is still the first session's.
  EXPECT_EQ(second.at("streakUpdates"), first.at("streakUpdates"));
  EXPECT_TRUE(unlocked_ids(second).empty());
  EXPECT_THAT(unlocked_ids(evaluate_at("2025-03-01T20:00:00")), ElementsAre("triple_threat"));
}

TEST_F(BadgeEvaluationTest, ClockMovedBackKeepsTheCount) {
  // From 03-05 back to 03-01 is minus four days, neither the next day nor a gap. The count, the
  // longest count and the start time 1 stay, but the last date follows the clock back.
  store_streak("daily", 4, 6, "2025-03-05");
  Json daily = evaluate_at("2025-03-01T12:00:00").at("streakUpdates")[0];
  EXPECT_EQ(daily.at("currentCount"), 4);
  EXPECT_EQ(daily.at("longestCount"), 6);
  EXPECT_EQ(daily.at("lastActivityDate"), "2025-03-01");
  EXPECT_EQ(daily.at("startedAt"), 1);
}

TEST_F(BadgeEvaluationTest, WeeklyStreakFollowsIsoWeeksAcrossTheYearTurn) {
  struct Case {
    const char* last_key;
    const char* local;  // a day inside the week under test
    const char* key;
    int count;          // the stored run was at 5
  };
  // ISO weeks start on Monday and belong to the year that holds their Thursday, so 2025-12-29 is
  // already in 2026-W1. The run goes from 5 to 6 if the stored key is the week just before, and
  // restarts at 1 after a gap.
  const Case cases[] = {
      {"2025-W52", "2025-12-29T12:00:00", "2026-W1", 6},   // Monday of 2026-W1
      {"2025-W51", "2025-12-29T12:00:00", "2026-W1", 1},
      {"2025-W52", "2026-01-04T12:00:00", "2026-W1", 6},   // Sunday, still 2026-W1
      {"2026-W53", "2027-01-04T12:00:00", "2027-W1", 6},
      {"2024-W52", "2026-01-01T12:00:00", "2026-W1", 1},   // a whole year skipped
      {"2025-W8", "2025-02-24T12:00:00", "2025-W9", 6},
      {"2025-W7", "2025-02-24T12:00:00", "2025-W9", 1},
      {"2025-W09", "2025-02-24T12:00:00", "2025-W9", 1},   // padded key: not this week's text
      {"last week", "2025-02-24T12:00:00", "2025-W9", 5},  // no separator: count kept
      {"2025-W8-W1", "2025-02-24T12:00:00", "2025-W9", 5},
      {"x-W8", "2025-02-24T12:00:00", "2025-W9", 1},       // year reads as 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.last_key) + " then " + c.local);
    // Removes the weekly row of the case before, and with it the daily rows, whose dates would
    // otherwise carry over as the clock jumps about.
    t.exec("DELETE FROM streaks");
    store_streak("weekly", 5, 5, c.last_key);
    Json weekly = evaluate_at(c.local).at("streakUpdates")[2];
    EXPECT_EQ(weekly.at("streakType"), "weekly");
    EXPECT_EQ(weekly.at("lastActivityDate"), c.key);
    // A key that cannot be split into year and week keeps its count of 5, yet the stored key is
    // still replaced by the current week.
    EXPECT_EQ(weekly.at("currentCount"), c.count);
    // A continued run lifts the longest count to 6; a restarted or kept one leaves it at 5.
    EXPECT_EQ(weekly.at("longestCount"), std::max(5, c.count));
    EXPECT_EQ(streak("weekly"), weekly);
  }
}

TEST_F(BadgeEvaluationTest, FinalBandwidthUnlocksInCatalogueOrder) {
  struct Case {
    int bandwidth;
    int distractions;
    Ids unlocked;
  };
  // The pairs sit on the edges: 80 unlocks flow_state and 79 does not, 20 unlocks the_fall and 21
  // does not. one_hp needs more than a low value, since 1 unlocks it and 0 does not. Distractions
  // add their own badges at 5 and 10.
  const Case cases[] = {
      {100, 0, {"flow_state", "untouchable", "perfect_session", "the_wall"}},
      {90, 1, {"flow_state", "untouchable"}},
      {80, 1, {"flow_state"}},
      {79, 1, {}},
      {21, 1, {}},
      {20, 1, {"the_fall"}},
      {5, 1, {"the_fall", "rock_bottom"}},
      {1, 1, {"the_fall", "rock_bottom", "one_hp"}},
      {0, 5, {"the_fall", "rock_bottom", "doomscroller"}},
      {50, 10, {"doomscroller", "serial_offender"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bandwidth);
    // The cases share one local day. Without emptying the counters the third would also unlock
    // triple_threat and the fifth getting_started, and badges stored by earlier cases would not
    // unlock again.
    t.exec("DELETE FROM user_badges; DELETE FROM lifetime_stats");
    // Stored up front because the emptied counters make this a first session again.
    store_badges({"first_blood"});
    Json result = evaluate({{"finalBandwidth", c.bandwidth}, {"distractionCount", c.distractions}});
    EXPECT_EQ(unlocked_ids(result), c.unlocked);
  }
}

// The page reports a session's final bandwidth here at its end; the history
// draws it with the calibration of the session's workday, so both are kept.
TEST_F(BadgeEvaluationTest, KeepsACompletedSessionsFinalBandwidthAndItsWorkdaysCalibration) {
  t.exec(R"sql(
    INSERT INTO sessions (id, started_at, ended_at, planned_duration_minutes, mode) VALUES
      -- 02:30 on the 2nd at UTC+2: still the workday of the 1st.
      ('session-1', '2025-03-02T00:30:00.000Z', '2025-03-02T01:00:00.000Z', 30, 'Zen'),
      ('running', '2025-03-02T08:00:00.000Z', NULL, 25, 'Zen');
    INSERT INTO calibrations (date, calibration_score, sleep_hours, sleep_quality, emotional_residue,
                              emotional_state, timestamp) VALUES
      ('2025-03-01', 77.5, 7, 7, 2, 'calm', 1), ('2025-03-02', 40, 5, 4, 6, 'tired', 2);
  )sql");
  // Local time at UTC+2, so 01:05 UTC, five minutes after session-1 ended.
  t.set_local_time("2025-03-02T03:05:00", 120);
  evaluate({{"finalBandwidth", 63}});
  // This session has no end time, and the next one has no row in sessions. Both evaluations go
  // through but must leave no outcome behind.
  evaluate({{"sessionId", "running"}, {"finalBandwidth", 20}});
  evaluate({{"sessionId", "never-stored"}, {"finalBandwidth", 20}});
  // The database lock is held until the lambda returns. The rows are copied out as text so that
  // the next evaluate can take the lock again.
  auto rows = [&] {
    auto db = t.app_state.lock();
    auto stmt = (*db)->prepare("SELECT session_id, final_bandwidth, calibration_score FROM session_outcomes");
    std::vector<std::string> out;
    while (stmt->step().value()) {
      // std::to_string writes a double with six decimals, hence 63.000000 in the expected text.
      out.push_back(stmt->text(0) + " " + std::to_string(stmt->real(1)) + " " + std::to_string(stmt->real(2)));
    }
    return out;
  };
  // Only the completed session has an outcome.
  EXPECT_EQ(rows(), (Ids{"session-1 63.000000 77.500000"}));
  // Evaluated again (the page retried), the later report stands.
  evaluate({{"finalBandwidth", 70}});
  // Still a single row: the outcome is replaced per session, 63 by 70, and not added beside the
  // old one.
  EXPECT_EQ(rows(), (Ids{"session-1 70.000000 77.500000"}));
}

TEST_F(BadgeEvaluationTest, SessionShapedBadges) {
  struct Case {
    Json overrides;
    Ids unlocked;
  };
  // Three gates shown and all returned, or none returned, each earn a badge; two out of three earn
  // nothing. With no gates shown, 0 returned equals 0 shown, and that must not count as a full
  // return. marathon needs 90 minutes in one session, so 89 gives just hour_hero.
  const Case cases[] = {
      {{{"delayGatesShown", 3}, {"delayGatesReturned", 3}}, {"laser_focus"}},
      {{{"delayGatesShown", 3}, {"delayGatesReturned", 0}}, {"no_willpower"}},
      {{{"delayGatesShown", 3}, {"delayGatesReturned", 2}}, {}},
      {{{"delayGatesShown", 0}, {"delayGatesReturned", 0}}, {}},
      {{{"mode", "Legend"}, {"extensionsSurvived", 3}},
       {"legend_born", "extension_survivor", "triple_extension"}},
      {{{"durationMinutes", 90}}, {"hour_hero", "marathon"}},
      {{{"durationMinutes", 89}}, {"hour_hero"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.overrides.dump());
    // Emptying the counters makes hour_hero depend on this case's minutes alone, since it goes by
    // the lifetime total.
    t.exec("DELETE FROM user_badges; DELETE FROM lifetime_stats");
    store_badges({"first_blood"});
    EXPECT_EQ(unlocked_ids(evaluate(c.overrides)), c.unlocked);
  }
}

TEST_F(BadgeEvaluationTest, MetaPassCollectsTheTwentiethBadgeUnlockedAfterItsPlace) {
  // These are 19 badges, one short of the 20 that badge_collector asks for.
  store_badges({"first_blood", "getting_started", "double_digits", "quarter_century", "fifty_club", "centurion",
                "three_day_streak", "week_warrior", "flow_state", "untouchable", "perfect_session", "the_wall",
                "laser_focus", "zen_initiate", "flow_rider", "legend_born", "the_fall", "rock_bottom", "hour_hero"});
  // Makes first_share due. It comes after badge_collector in the catalogue, so the pass still
  // counts 19 when it reaches the collector, and the meta pass afterwards finds 20.
  t.ok("record_badge_share");

  ::testing::internal::CaptureStdout();
  Json result = evaluate();
  std::string out = ::testing::internal::GetCapturedStdout();

  EXPECT_THAT(unlocked_ids(result), ElementsAre("first_share", "badge_collector"));
  // A meta unlock belongs to no single session, so it has neither a session id nor metadata.
  EXPECT_EQ(result.at("unlocked")[1].at("sessionId"), nullptr);
  EXPECT_EQ(result.at("unlocked")[1].at("metadata"), nullptr);
  EXPECT_EQ(out, "[Badges] Unlocked: 📢 - Spread the Word\n[Badges] Unlocked meta badge: badge_collector\n");
  // The 19 stored badges plus first_share and the collector itself.
  EXPECT_EQ(t.ok("get_badge_count"), 21);
}

TEST_F(BadgeEvaluationTest, CataloguePassCountsItsOwnUnlocksForTheCollector) {
  // 18 stored + first_share and the_fall before badge_collector's place: the
  // pass itself reaches 20 at place 41.
  store_badges({"first_blood", "getting_started", "double_digits", "quarter_century", "fifty_club", "centurion",
                "three_day_streak", "week_warrior", "flow_state", "untouchable", "perfect_session", "the_wall",
                "laser_focus", "zen_initiate", "flow_rider", "legend_born", "rock_bottom", "hour_hero"});
  ::testing::internal::CaptureStdout();
  // Bandwidth 20 adds the_fall and 95 minutes add marathon, so 18 stored badges become 20 before
  // the collector's turn. hour_hero is stored already and does not count again.
  Json result = evaluate({{"finalBandwidth", 20}, {"durationMinutes", 95}});
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_THAT(unlocked_ids(result), ElementsAre("the_fall", "marathon", "badge_collector"));
  // Unlocked in the catalogue pass, the collector carries the session id, and the meta pass has
  // nothing left to announce.
  EXPECT_EQ(result.at("unlocked")[2].at("sessionId"), "session-1");
  EXPECT_THAT(out, ::testing::Not(HasSubstr("meta badge")));
}

TEST_F(BadgeEvaluationTest, HourOfTheLocalClockPicksNightOwlOrEarlyBird) {
  struct Case {
    const char* local;
    int offset_minutes;
    Ids unlocked;
  };
  // Local hours 0 to 4 give night_owl, 5 and 6 give early_bird, and from 7 on there is neither. At
  // offset -300, 06:59:59 is 11:59:59 UTC, so the UTC hour would give no badge there.
  const Case cases[] = {
      {"2025-03-01T00:00:00", 0, {"night_owl"}},
      {"2025-03-01T04:59:00", 0, {"night_owl"}},
      {"2025-03-01T04:59:00", 120, {"night_owl"}},  // 02:59 UTC; the local hour counts
      {"2025-03-01T05:00:00", 0, {"early_bird"}},
      {"2025-03-01T06:59:59", -300, {"early_bird"}},
      {"2025-03-01T07:00:00", 0, {}},
      {"2025-03-01T23:59:59", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.local) + " offset " + std::to_string(c.offset_minutes));
    // These cases share a local date too, so leftover counters would bring in triple_threat.
    t.exec("DELETE FROM user_badges; DELETE FROM lifetime_stats");
    store_badges({"first_blood"});
    t.set_local_time(c.local, c.offset_minutes);
    ::testing::internal::CaptureStdout();
    Json result = evaluate();
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(unlocked_ids(result), c.unlocked);
    if (!c.unlocked.empty()) {
      // A custom badge keeps the session id but has no metadata, and its printed line shows the id
      // where a catalogue badge shows an icon and a title.
      EXPECT_EQ(result.at("unlocked")[0].at("sessionId"), "session-1");
      EXPECT_EQ(result.at("unlocked")[0].at("metadata"), nullptr);
      EXPECT_EQ(out, "[Badges] Unlocked custom badge: " + c.unlocked[0] + "\n");
    }
  }
}

TEST_F(BadgeEvaluationTest, UnknownModeFailsAfterTheCountersAndTheDailyStreak) {
  // The mode is first checked when its streak is due. By then the counters, including one named
  // after the unknown mode, and the daily streak are written, and they stay. The weekly streak,
  // the badges and the progress rows come later and are never reached.
  std::string error = t.error("evaluate_badges_for_session", {{"stats", session({{"mode", "Meditation"}})}});
  EXPECT_EQ(error, "Unknown mode: Meditation");
  EXPECT_EQ(stat("total_sessions"), 1);
  EXPECT_EQ(stat("meditation_sessions"), 1);
  EXPECT_EQ(stat("total_focus_minutes"), 10);
  Json streaks = t.ok("get_streaks");
  ASSERT_EQ(streaks.size(), 1u);
  EXPECT_EQ(streaks[0].at("streakType"), "daily");
  EXPECT_EQ(streaks[0].at("currentCount"), 1);
  EXPECT_EQ(t.ok("get_badge_count"), 0);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM badge_progress"), 0);
}

TEST_F(BadgeEvaluationTest, SessionThatIsNotCompletedStoresNothing) {
  // The answer comes back empty before the mode is looked at, otherwise Nonsense would be an
  // error. The early quit is not counted either.
  Json result = evaluate({{"completed", false}, {"quitEarly", true}, {"mode", "Nonsense"}});
  EXPECT_EQ(result, Json::parse(R"({"unlocked":[],"progressUpdates":[],"streakUpdates":[]})"));
  EXPECT_EQ(t.ok("get_streaks"), Json::array());
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM lifetime_stats"), 0);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM badge_progress"), 0);
}

// Evaluations are not matched by session id: repeating session-1 raises the counters again, unlike
// the outcome row, which is replaced.
TEST_F(BadgeEvaluationTest, SameSummaryTwiceCountsTwice) {
  evaluate();
  evaluate();
  EXPECT_EQ(stat("total_sessions"), 2);
  EXPECT_EQ(stat("sessions_20250301"), 2);
}

TEST_F(BadgeEvaluationTest, RedemptionArcNeedsTheFallFirst) {
  // Days apart, so no streak or same-day badge joins in.
  EXPECT_THAT(unlocked_ids(evaluate_at("2025-03-01T12:00:00", {{"finalBandwidth", 85}})),
              ElementsAre("first_blood", "flow_state"));
  // 15 is low enough for the_fall (20) but not for rock_bottom (5).
  EXPECT_THAT(unlocked_ids(evaluate_at("2025-03-03T12:00:00", {{"finalBandwidth", 15}})), ElementsAre("the_fall"));
  // One short of the 80 that the recovery needs. Two-day steps keep the daily run at 1, so no
  // broken run joins in.
  EXPECT_THAT(unlocked_ids(evaluate_at("2025-03-05T12:00:00", {{"finalBandwidth", 79}})), ElementsAre());
  EXPECT_THAT(unlocked_ids(evaluate_at("2025-03-07T12:00:00", {{"finalBandwidth", 80}})),
              ElementsAre("redemption_arc"));
}

TEST_F(BadgeEvaluationTest, RedemptionArcAfterFallingFromAFreshStart) {
  // Unlocks the_fall, which the second session builds on.
  evaluate({{"finalBandwidth", 3}});
  ::testing::internal::CaptureStdout();
  Json result = evaluate({{"finalBandwidth", 80}});
  std::string out = ::testing::internal::GetCapturedStdout();
  // A single session can earn both: flow_state from the catalogue comes first and the custom badge
  // after it.
  EXPECT_THAT(unlocked_ids(result), ElementsAre("flow_state", "redemption_arc"));
  EXPECT_EQ(out, "[Badges] Unlocked: ⚡ - Flow State\n[Badges] Unlocked custom badge: redemption_arc\n");
}

TEST_F(BadgeEvaluationTest, ComebackKidWhenARunOfTwoOrMoreDaysBreaks) {
  evaluate_at("2025-03-01T12:00:00");
  evaluate_at("2025-03-02T12:00:00");
  // 03-03 and 03-04 are missed, so the run of 2 from the calls above breaks here.
  Json result = evaluate_at("2025-03-05T12:00:00");
  EXPECT_THAT(unlocked_ids(result), ElementsAre("comeback_kid"));
  EXPECT_EQ(result.at("streakUpdates")[0].at("currentCount"), 1);
  EXPECT_EQ(stat("daily_streaks_broken"), 1);
  // A run of 2 counts as broken but is too short to count as a long one.
  EXPECT_EQ(stat("long_streaks_broken"), 0);
  // The next day continues the new run and unlocks nothing more.
  EXPECT_THAT(unlocked_ids(evaluate_at("2025-03-06T12:00:00")), ElementsAre());
}

TEST_F(BadgeEvaluationTest, OneDayRunsAndModeStreaksDoNotCountAsBroken) {
  evaluate_at("2025-03-01T12:00:00");
  evaluate_at("2025-03-02T12:00:00", {{"mode", "Flow"}});
  evaluate_at("2025-03-03T12:00:00", {{"mode", "Flow"}});
  // A daily run of 3 continues; zen_daily (1 day, 03-01) restarts after a gap.
  evaluate_at("2025-03-04T12:00:00");
  EXPECT_EQ(stat("daily_streaks_broken"), 0);

  // Without this the daily run of 4 that ended on 03-04 would break on 03-10 and be counted,
  // hiding what a one-day run does.
  t.exec("DELETE FROM streaks");
  evaluate_at("2025-03-10T12:00:00");
  Json result = evaluate_at("2025-03-12T12:00:00");  // a one-day run broke
  EXPECT_EQ(stat("daily_streaks_broken"), 0);
  for (const std::string& id : unlocked_ids(result)) EXPECT_NE(id, "comeback_kid");
}

TEST_F(BadgeEvaluationTest, PhoenixWhenANewRunReachesSevenDaysAfterLosingALongOne) {
  // The new run passes three and seven days as well, so these badges are stored to leave phoenix
  // alone in the last check.
  store_badges({"first_blood", "week_warrior", "three_day_streak"});
  // Nine days lie between 02-20 and 03-01, so the run of 9 breaks at once and counts both as
  // broken and as long.
  store_streak("daily", 9, 9, "2025-02-20");
  Json restart = evaluate_at("2025-03-01T12:00:00");
  EXPECT_THAT(unlocked_ids(restart), ElementsAre("comeback_kid"));
  EXPECT_EQ(stat("daily_streaks_broken"), 1);
  EXPECT_EQ(stat("long_streaks_broken"), 1);

  // Day n brings the new run to n. Other badges do unlock on the way, for example hour_hero on day
  // 6 with 60 minutes, so only phoenix is ruled out.
  for (int day = 2; day <= 6; ++day) {
    Json result = evaluate_at("2025-03-0" + std::to_string(day) + "T12:00:00");
    for (const std::string& id : unlocked_ids(result)) EXPECT_NE(id, "phoenix") << "day " << day;
  }
  ::testing::internal::CaptureStdout();
  Json seventh = evaluate_at("2025-03-07T12:00:00");
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(seventh.at("streakUpdates")[0].at("currentCount"), 7);
  EXPECT_THAT(unlocked_ids(seventh), ElementsAre("phoenix"));
  EXPECT_THAT(out, HasSubstr("[Badges] Unlocked custom badge: phoenix\n"));
}

TEST_F(BadgeEvaluationTest, NoPhoenixWithoutALostLongRun) {
  store_badges({"first_blood", "three_day_streak"});
  // February 2025 has 28 days, so 03-01 is the next day and the run grows from 6 to 7. Seven days
  // alone earn week_warrior; phoenix also needs a long run lost before.
  store_streak("daily", 6, 6, "2025-02-28");
  Json result = evaluate_at("2025-03-01T12:00:00");
  EXPECT_EQ(result.at("streakUpdates")[0].at("currentCount"), 7);
  EXPECT_THAT(unlocked_ids(result), ElementsAre("week_warrior"));
}

TEST_F(BadgeEvaluationTest, UnreadableStoredDateFailsAtThatStreakAndKeepsTheCounters) {
  // The daily streak has to read this date to find the gap. The evaluation fails there, after the
  // counters and before the badges, whereas check_streak_at_risk answers false for a date it
  // cannot read.
  store_streak("daily", 3, 3, "01/03/2025");
  std::string error = t.error("evaluate_badges_for_session", {{"stats", session()}});
  EXPECT_EQ(error, "invalid date \"01/03/2025\": expected YYYY-MM-DD");
  EXPECT_EQ(stat("total_sessions"), 1);
  EXPECT_EQ(t.ok("get_badge_count"), 0);
}

TEST_F(BadgeEvaluationTest, SharesCountAtTheNextEvaluation) {
  // Raises the counter and nothing else; the badge waits for the next evaluation, as the check
  // below shows.
  t.ok("record_badge_share");
  EXPECT_EQ(t.ok("check_badge_unlocked", {{"badgeId", "first_share"}}), false);
  EXPECT_THAT(unlocked_ids(evaluate()), ElementsAre("first_blood", "first_share"));
  // Nine more on top of the first make the ten that influencer needs.
  for (int i = 0; i < 9; ++i) t.ok("record_badge_share");
  EXPECT_EQ(stat("total_shares"), 10);
  EXPECT_THAT(unlocked_ids(evaluate()), ElementsAre("influencer"));
}

TEST_F(BadgeEvaluationTest, SessionCountMilestonesAndProgressOfLockedBadgesOnly) {
  for (int i = 0; i < 4; ++i) evaluate();
  Json fifth = evaluate();
  // Five sessions, all of them Zen, reach both milestones at once. triple_threat is missing
  // because the third session of the day already took it.
  EXPECT_THAT(unlocked_ids(fifth), ElementsAre("getting_started", "zen_initiate"));
  Ids progress_ids;
  for (const Json& p : fifth.at("progressUpdates")) progress_ids.push_back(p.at("badgeId"));
  // first_blood was stored before this pass: no entry for it any more.
  EXPECT_EQ(progress_ids, (Ids{"getting_started", "double_digits", "quarter_century", "fifty_club", "centurion",
                               "zen_initiate", "flow_rider", "legend_born", "legend_proven", "legend_eternal",
                               "hour_hero", "time_thief", "time_lord"}));
  // getting_started unlocks in this pass and is still reported, at its full value of 5.
  EXPECT_EQ(fifth.at("progressUpdates")[0].at("currentValue"), 5);
  // Position 10 is hour_hero, one place earlier than on a fresh store because first_blood has left
  // the list: five sessions of 10 minutes make 50.
  EXPECT_EQ(fifth.at("progressUpdates")[10].at("currentValue"), 50);
  // The stored progress row keeps its first update time and a zero value.
  EXPECT_EQ(query_int("SELECT current_value FROM badge_progress WHERE badge_id = 'getting_started'"), 0);
}

}  // namespace
}  // namespace quorvin::testing
