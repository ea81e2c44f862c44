/*
 * Drives the badge commands by name with JSON arguments and checks their answers, their error
 * texts and the rows they leave behind. t.ok gives a command's answer and t.error its error text,
 * while t.exec and query_int go straight to the database to set up or inspect rows. The tests move
 * from creating tables through reading badges, streaks and stats to refused arguments, and end
 * with extreme but valid session summaries. Rows pile up within a test, so the order of calls
 * matters: some reads create a row that a later read then finds.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "badges/badge_fixture.h"

namespace quorvin::testing {
namespace {

using ::testing::HasSubstr;

class BadgeCommandTest : public BadgeCommandsTest {};

// The badge is stored before the first call, so a count of 1 after two calls shows that neither
// run emptied the table.
TEST_F(BadgeCommandTest, InitBadgesIsRepeatableAndKeepsData) {
  store_badges({"first_blood"});
  EXPECT_EQ(t.ok("init_badges"), nullptr);
  EXPECT_EQ(t.ok("init_badges"), nullptr);
  EXPECT_EQ(t.ok("get_badge_count"), 1);
}

TEST_F(BadgeCommandTest, InitBadgesRecreatesDroppedTables) {
  // The error read next proves that the tables are really gone, so the empty answers further down
  // must come from the tables init_badges made.
  t.exec("DROP TABLE user_badges; DROP TABLE lifetime_stats");
  EXPECT_THAT(t.error("get_badges"), HasSubstr("no such table: user_badges"));
  t.ok("init_badges");
  EXPECT_EQ(t.ok("get_badges"), Json::array());
  EXPECT_EQ(t.ok("get_stat", {{"key", "total_sessions"}}), 0);
}

TEST_F(BadgeCommandTest, EvaluationOnAStoreWithoutTablesAnswersTheDatabaseError) {
  t.exec("DROP TABLE lifetime_stats");
  EXPECT_THAT(t.error("evaluate_badges_for_session", {{"stats", session()}}),
              HasSubstr("no such table: lifetime_stats"));
}

TEST_F(BadgeCommandTest, BadgesAreListedNewestFirstAndLimited) {
  // Times are set so that newest first (b, c, a) differs from both insertion order and id order; a
  // missing ORDER BY would show.
  t.exec("INSERT INTO user_badges (id, badge_id, unlocked_at, session_id, metadata) VALUES "
         "('a', 'first_blood', 100, 's1', '{}'), ('b', 'the_wall', 300, NULL, NULL), "
         "('c', 'not_in_catalogue', 200, 's3', '')");
  Json all = t.ok("get_badges");
  ASSERT_EQ(all.size(), 3u);
  // SQL NULLs must come back as JSON null, not as empty text or absent members.
  EXPECT_EQ(all[0], Json::parse(R"({"id":"b","badgeId":"the_wall","unlockedAt":300,"sessionId":null,"metadata":null})"));
  EXPECT_EQ(all[1].at("badgeId"), "not_in_catalogue");
  EXPECT_EQ(all[2], Json::parse(R"({"id":"a","badgeId":"first_blood","unlockedAt":100,"sessionId":"s1","metadata":"{}"})"));

  struct Case {
    std::int64_t limit;
    std::size_t size;
  };
  // Limit 0 gives an empty list, a limit above the three rows gives them all, and a negative one
  // means no limit, as SQLite's own LIMIT does.
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{10, 3}, Case{-1, 3}}) {
    SCOPED_TRACE(c.limit);
    Json recent = t.ok("get_recent_unlocked_badges", {{"limit", c.limit}});
    ASSERT_EQ(recent.size(), c.size);
    if (c.size > 0) {
      EXPECT_EQ(recent[0].at("id"), "b");
    }
  }
  EXPECT_EQ(t.ok("get_badge_count"), 3);  // ids unknown to the catalogue count too
}

TEST_F(BadgeCommandTest, CheckBadgeUnlockedComparesIdsExactly) {
  store_badges({"first_blood"});
  EXPECT_EQ(t.ok("check_badge_unlocked", {{"badgeId", "first_blood"}}), true);
  EXPECT_EQ(t.ok("check_badge_unlocked", {{"badgeId", "First_Blood"}}), false);
  EXPECT_EQ(t.ok("check_badge_unlocked", {{"badgeId", "no_such_badge"}}), false);
  // Spliced into the SQL, this text would match the stored row; false shows it is compared as a
  // plain value.
  EXPECT_EQ(t.ok("check_badge_unlocked", {{"badgeId", "' OR 1=1 --"}}), false);
}

TEST_F(BadgeCommandTest, StreakReadsCreateTheirRow) {
  // Must come before the risk check: get_streaks creates nothing, while check_streak_at_risk adds
  // the missing daily row that the next read finds.
  EXPECT_EQ(t.ok("get_streaks"), Json::array());
  EXPECT_EQ(t.ok("check_streak_at_risk"), false);
  Json streaks = t.ok("get_streaks");
  ASSERT_EQ(streaks.size(), 1u);
  const std::int64_t now = utc_ms("2025-03-01T12:00:00");
  EXPECT_EQ(streaks[0].at("streakType"), "daily");
  EXPECT_EQ(streaks[0].at("id").get<std::string>().size(), 36u);
  // The id cannot be known in advance, so its length is checked above and it is removed before the
  // exact comparison.
  streaks[0].erase("id");
  EXPECT_EQ(streaks[0], Json::parse(R"({"streakType":"daily","currentCount":0,"longestCount":0,)"
                                    R"("lastActivityDate":null,"startedAt":null,"updatedAt":)" +
                                    std::to_string(now) + "}"));

  Json custom = t.ok("get_streak", {{"streakType", "monthly"}});
  EXPECT_EQ(custom.at("streakType"), "monthly");
  EXPECT_EQ(custom.at("currentCount"), 0);
  EXPECT_EQ(custom.at("lastActivityDate"), nullptr);
  // A second read finds the same row instead of creating another.
  EXPECT_EQ(t.ok("get_streak", {{"streakType", "monthly"}}), custom);
  // The daily row plus one monthly row; a duplicate from the second get_streak would make 3.
  EXPECT_EQ(t.ok("get_streaks").size(), 2u);
}

// At risk means that the last activity date is exactly one calendar day before the local date. The
// same day, a gap of two days, a date in the future, unreadable text and no date at all answer
// false, not an error.
TEST_F(BadgeCommandTest, StreakIsAtRiskOnlyWhenTheLastActivityWasYesterday) {
  struct Case {
    const char* last;  // nullptr: no activity yet
    const char* local;
    int offset_minutes;
    bool at_risk;
  };
  const Case cases[] = {
      {"2025-02-28", "2025-03-01T12:00:00", 0, true},
      {"2024-02-29", "2024-03-01T00:00:01", 0, true},
      {"2024-12-31", "2025-01-01T09:00:00", 0, true},
      {"2025-03-01", "2025-03-01T12:00:00", 0, false},
      {"2025-02-27", "2025-03-01T12:00:00", 0, false},
      {"2025-03-02", "2025-03-01T12:00:00", 0, false},
      {"2025-02-28", "2025-03-01T00:30:00", 60, true},    // 23:30 UTC the day before
      {"2025-02-28", "2025-02-28T23:30:00", -60, false},  // still the 28th locally
      {"yesterday", "2025-03-01T12:00:00", 0, false},
      {"2025-02-30", "2025-03-01T12:00:00", 0, false},
      {nullptr, "2025-03-01T12:00:00", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.last ? c.last : "none") + " at " + c.local);
    // Clears the previous case's daily row. In the nullptr case none is put back, so the check
    // starts without a row.
    t.exec("DELETE FROM streaks");
    if (c.last) {
      store_streak("daily", 4, 4, c.last);
    }
    t.set_local_time(c.local, c.offset_minutes);
    EXPECT_EQ(t.ok("check_streak_at_risk"), c.at_risk);
  }
  // The check never writes: the stored row is as it was.
  EXPECT_EQ(streak("daily").at("lastActivityDate"), nullptr);
}

TEST_F(BadgeCommandTest, SharesAddUpInTheLifetimeStat) {
  // A stat that has no row reads as 0, so the answer does not tell an absent counter from a zero
  // one.
  EXPECT_EQ(t.ok("get_stat", {{"key", "total_shares"}}), 0);
  EXPECT_EQ(t.ok("record_badge_share"), nullptr);
  EXPECT_EQ(t.ok("record_badge_share"), nullptr);
  EXPECT_EQ(t.ok("get_stat", {{"key", "total_shares"}}), 2);
  EXPECT_EQ(t.ok("get_stat", {{"key", "never_written"}}), 0);
}

TEST_F(BadgeCommandTest, PoisonedLockAnswersTheBadgeFamilyText) {
  t.poison();
  // The arguments are well formed, so that the lock is what fails and not the argument check.
  const std::pair<const char*, Json> calls[] = {
      {"init_badges", Json::object()},
      {"get_badges", Json::object()},
      {"get_recent_unlocked_badges", {{"limit", 5}}},
      {"check_badge_unlocked", {{"badgeId", "first_blood"}}},
      {"get_streaks", Json::object()},
      {"get_streak", {{"streakType", "daily"}}},
      {"check_streak_at_risk", Json::object()},
      {"evaluate_badges_for_session", {{"stats", session()}}},
      {"get_badge_count", Json::object()},
      {"get_stat", {{"key", "total_sessions"}}},
  };
  for (const auto& [command, args] : calls) {
    SCOPED_TRACE(command);
    EXPECT_EQ(t.error(command, args), "Failed to acquire database lock");
  }
  // This command answers with the lock's own text instead of the one the commands above share.
  EXPECT_EQ(t.error("record_badge_share"), "poisoned lock: another task failed inside");
}

TEST_F(BadgeCommandTest, ArgumentsOfTheWrongShapeAreRejectedBeforeAnythingRuns) {
  struct Case {
    const char* command;
    Json args;
    const char* key;
  };
  // Covers absent, wrongly typed and out-of-range values. 2147483648 and -2147483649 lie one step
  // outside the 32-bit range, and badgeid in lower case counts as a missing badgeId.
  const Case cases[] = {
      {"get_recent_unlocked_badges", Json::object(), "limit"},
      {"get_recent_unlocked_badges", {{"limit", "5"}}, "limit"},
      {"get_recent_unlocked_badges", {{"limit", 2.5}}, "limit"},
      {"get_recent_unlocked_badges", {{"limit", 2147483648LL}}, "limit"},
      {"get_recent_unlocked_badges", {{"limit", -2147483649LL}}, "limit"},
      {"check_badge_unlocked", {{"badgeid", "first_blood"}}, "badgeId"},
      {"get_streak", {{"streakType", 3}}, "streakType"},
      {"get_stat", {{"key", nullptr}}, "key"},
      {"evaluate_badges_for_session", Json::object(), "stats"},
      {"evaluate_badges_for_session", {{"stats", "{}"}}, "stats"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    std::string error = t.error(c.command, c.args);
    EXPECT_THAT(error, HasSubstr(std::string("invalid args `") + c.key + "` for command `" + c.command + "`"));
  }
  // The refused get_streak call would have created a row had it reached the database.
  EXPECT_EQ(t.ok("get_streaks"), Json::array());
}

TEST_F(BadgeCommandTest, BadSessionSummariesAreRejectedAndStoreNothing) {
  struct Case {
    const char* name;
    Json stats;
    const char* reason;
  };
  // Overrides can replace a member but not take one away, so the incomplete summary is made by
  // erasing.
  Json missing = session();
  missing.erase("quitEarly");
  // Three kinds of refusal: a missing member, a wrong type (1 is no flag, 2.5 no count) and a
  // number out of range. 18446744073709551615 read as a signed 64-bit number would turn into -1,
  // so being reported as too large shows it was compared unsigned.
  const Case cases[] = {
      {"missing member", missing, "missing field `quitEarly`"},
      {"text for a count", session({{"durationMinutes", "25"}}), "invalid type for `durationMinutes`"},
      {"fraction", session({{"distractionCount", 2.5}}), "invalid type for `distractionCount`"},
      {"null mode", session({{"mode", nullptr}}), "invalid type for `mode`"},
      {"number for a flag", session({{"completed", 1}}), "invalid type for `completed`"},
      {"text for penalties", session({{"totalPenalties", "12"}}), "invalid type for `totalPenalties`"},
      {"negative minutes", session({{"durationMinutes", -30}}), "`durationMinutes` must not be negative"},
      {"negative gates", session({{"delayGatesReturned", -1}}), "`delayGatesReturned` must not be negative"},
      {"minutes past 32 bits", session({{"durationMinutes", 2147483648LL}}), "`durationMinutes` is larger than 2147483647"},
      {"huge unsigned", session({{"extensionsSurvived", 18446744073709551615ULL}}), "`extensionsSurvived` is larger"},
      {"bandwidth below 32 bits", session({{"finalBandwidth", -2147483649LL}}), "`finalBandwidth` is smaller"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error = t.error("evaluate_badges_for_session", {{"stats", c.stats}});
    EXPECT_THAT(error, HasSubstr("invalid args `stats` for command `evaluate_badges_for_session`"));
    EXPECT_THAT(error, HasSubstr(c.reason));
  }
  // Evaluation raises counters and streaks early on, so empty tables show that the whole summary
  // is checked before the first write.
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM lifetime_stats"), 0);
  EXPECT_EQ(t.ok("get_streaks"), Json::array());
}

// Twice 2147483647 is 4294967294, which a signed 32-bit sum would wrap to -2.
TEST_F(BadgeCommandTest, HugeDurationsAddUpWithoutWrapping) {
  evaluate({{"durationMinutes", 2147483647}});
  evaluate({{"durationMinutes", 2147483647}});
  // Stored exactly; read back as the largest 32-bit value, never negative.
  EXPECT_EQ(query_int("SELECT value FROM lifetime_stats WHERE key = 'total_focus_minutes'"), 4294967294LL);
  EXPECT_EQ(stat("total_focus_minutes"), 2147483647);
}

TEST_F(BadgeCommandTest, ExtremeButValidSummariesGiveFaithfulResults) {
  // Bandwidth may be negative, unlike minutes and gate counts. -5 becomes the best value although
  // an absent stat reads as 0, so the first session's value is not compared with that default. The
  // value 1e308 is still a finite double.
  Json result = evaluate({{"finalBandwidth", -5}, {"distractionCount", 2147483647}, {"totalPenalties", 1e308}});
  EXPECT_EQ(stat("best_bandwidth"), -5);
  EXPECT_EQ(stat("total_distractions"), 2147483647);
  std::vector<std::string> ids = unlocked_ids(result);
  // Catalogue order, not order of severity. one_hp is absent because it unlocks at 1 but not
  // below.
  EXPECT_EQ(ids, (std::vector<std::string>{"first_blood", "the_fall", "rock_bottom", "doomscroller", "serial_offender"}));
}

TEST_F(BadgeCommandTest, SessionIdOfAnyTextIsStoredVerbatim) {
  // Holds quotes, a backslash, SQL text and non-ASCII letters, because the id travels two ways:
  // into its own column and, escaped, into the metadata JSON.
  const std::string odd = "x'); DROP TABLE user_badges; -- \"quoted\" \\ ünïcode";
  evaluate({{"sessionId", odd}});
  Json stored = t.ok("get_badges");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].at("sessionId"), odd);
  EXPECT_EQ(Json::parse(stored[0].at("metadata").get<std::string>()).at("sessionId"), odd);
}

TEST_F(BadgeCommandTest, SummaryThatCannotBeWrittenAsJsonLeavesMetadataEmpty) {
  // The bytes 0xff and 0xfe never occur in valid UTF-8, so the summary cannot be serialised. The
  // badge must still unlock, with empty metadata in place of an error.
  Json result = evaluate({{"sessionId", std::string("bad\xff\xfe")}});
  ASSERT_EQ(result.at("unlocked").size(), 1u);
  EXPECT_EQ(result.at("unlocked")[0].at("metadata"), "");
  EXPECT_EQ(query_int("SELECT length(metadata) FROM user_badges"), 0);
}

}  // namespace
}  // namespace quorvin::testing
