/*
 * Checks how unlocked badges, streaks, progress rows and lifetime counters are written to the
 * database and read back. Each test gets its own database in a temporary directory and a clock
 * that moves only when told to, so timestamps can be compared exactly. Error paths are reached by
 * dropping the table that the call under test needs.
 */
#include "badges/badge_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/test_support.h"

namespace quorvin::badges {
namespace {

class BadgeStoreTest : public ::testing::Test {
 protected:
  // Must stay above db: members are destroyed in reverse order, so the database object goes before
  // its directory does.
  testing::TempDir dir;
  storage::Database db = testing::open_test_database(dir.path());
  ManualClock clock{1'000'000};

  // Reads the column directly and fails if there is no row. get_lifetime_stat cannot show that,
  // since it answers 0 for a missing key as well.
  std::int64_t stat_updated_at(const std::string& key) {
    auto statement = db.prepare("SELECT updated_at FROM lifetime_stats WHERE key = ?1");
    statement->bind(1, key);
    auto row = statement->step();
    EXPECT_TRUE(row.has_value() && *row);
    return statement->int64(0);
  }
};

// A repeated save reports success but changes nothing: the_wall keeps time 100 and session s1, not
// 200 and s2. In the list, first_blood at 150 comes ahead of the_wall at 100.
TEST_F(BadgeStoreTest, SavingTheSameBadgeTwiceKeepsTheFirstRow) {
  ASSERT_TRUE(save_user_badge(db, {"", "the_wall", 100, "s1", "{\"a\":1}"}));
  ASSERT_TRUE(save_user_badge(db, {"", "the_wall", 200, "s2", std::nullopt}));
  ASSERT_TRUE(save_user_badge(db, {"fixed-id", "first_blood", 150, std::nullopt, std::nullopt}));
  auto all = all_user_badges(db);
  ASSERT_TRUE(all.has_value());
  ASSERT_EQ(all->size(), 2u);
  EXPECT_EQ((*all)[0].badge_id, "first_blood");
  EXPECT_EQ((*all)[0].id, "fixed-id");
  EXPECT_EQ((*all)[1].unlocked_at, 100);
  EXPECT_EQ((*all)[1].session_id, "s1");
  EXPECT_EQ((*all)[1].metadata, "{\"a\":1}");
  // An empty id is replaced by a generated one of 36 characters, the length of a UUID in text
  // form, while a given id such as "fixed-id" is kept.
  EXPECT_EQ((*all)[1].id.size(), 36u);
  EXPECT_EQ(*badge_count(db), 2);
}

TEST_F(BadgeStoreTest, SaveErrorsCarryThePrefix) {
  ASSERT_TRUE(db.exec("DROP TABLE user_badges"));
  auto saved = save_user_badge(db, {"", "the_wall", 100, std::nullopt, std::nullopt});
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(), "Failed to save badge: no such table: user_badges");
}

TEST_F(BadgeStoreTest, UpdateStreakMatchesByTypeAndPrefixesErrors) {
  auto created = get_or_create_streak(db, clock, "daily");
  ASSERT_TRUE(created.has_value());
  Streak changed = *created;
  // The foreign id shows that the row is found by its streak type and that an update leaves the
  // stored id alone.
  changed.id = "some-other-id";
  changed.current_count = 3;
  changed.longest_count = 5;
  changed.last_activity_date = "2025-03-01";
  changed.started_at = 42;
  changed.updated_at = 43;
  ASSERT_TRUE(update_streak(db, changed));
  auto read = get_or_create_streak(db, clock, "daily");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->id, created->id);
  EXPECT_EQ(read->current_count, 3);
  EXPECT_EQ(read->longest_count, 5);
  EXPECT_EQ(read->last_activity_date, "2025-03-01");
  EXPECT_EQ(read->started_at, 42);
  EXPECT_EQ(read->updated_at, 43);

  ASSERT_TRUE(db.exec("DROP TABLE streaks"));
  auto failed = update_streak(db, changed);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "Failed to update streak: no such table: streaks");
}

// The target counts only when the row is created. The later call with 7 gets the stored 100 back,
// and reading does not move updated_at although the clock has advanced.
TEST_F(BadgeStoreTest, ProgressRowKeepsItsStoredTarget) {
  auto first = get_or_create_progress(db, clock, "centurion", 100);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->target_value, 100);
  EXPECT_EQ(first->updated_at, 1'000'000);
  clock.advance_ms(5);
  auto again = get_or_create_progress(db, clock, "centurion", 7);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->target_value, 100);
  EXPECT_EQ(again->current_value, 0);
  EXPECT_EQ(again->updated_at, 1'000'000);
}

TEST_F(BadgeStoreTest, LifetimeStatsIncrementAndKeepTheLargest) {
  EXPECT_EQ(*get_lifetime_stat(db, "total_sessions"), 0);
  ASSERT_TRUE(increment_lifetime_stat(db, clock, "zero", 0));
  EXPECT_EQ(*get_lifetime_stat(db, "zero"), 0);
  EXPECT_EQ(stat_updated_at("zero"), 1'000'000);  // the row exists

  ASSERT_TRUE(increment_lifetime_stat(db, clock, "n", 3));
  ASSERT_TRUE(increment_lifetime_stat(db, clock, "n", 4));
  EXPECT_EQ(*get_lifetime_stat(db, "n"), 7);

  ASSERT_TRUE(set_lifetime_stat_if_greater(db, clock, "best", 60));
  clock.advance_ms(1000);
  ASSERT_TRUE(set_lifetime_stat_if_greater(db, clock, "best", 40));
  EXPECT_EQ(*get_lifetime_stat(db, "best"), 60);
  // The smaller 40 left the value at 60 but still moved the time from 1,000,000 to 1,001,000, so
  // updated_at is not the moment the best value was reached.
  EXPECT_EQ(stat_updated_at("best"), 1'001'000);
  ASSERT_TRUE(set_lifetime_stat_if_greater(db, clock, "best", 75));
  EXPECT_EQ(*get_lifetime_stat(db, "best"), 75);
}

// The columns hold 64-bit integers but are read as 32-bit ones. Values out of range stop at the
// nearest limit; plain truncation would turn 5000000000 into 705032704.
TEST_F(BadgeStoreTest, StoredValuesBeyondThirtyTwoBitsSaturateWhenRead) {
  ASSERT_TRUE(db.exec("INSERT INTO lifetime_stats (key, value, updated_at) VALUES "
                      "('big', 5000000000, 1), ('small', -5000000000, 1)"));
  EXPECT_EQ(*get_lifetime_stat(db, "big"), 2147483647);
  // The lowest int is written as a subtraction because 2147483648 does not fit in an int.
  EXPECT_EQ(*get_lifetime_stat(db, "small"), -2147483647 - 1);
  ASSERT_TRUE(db.exec("INSERT INTO streaks (id, streak_type, current_count, longest_count, updated_at) "
                      "VALUES ('x', 'daily', 9999999999, 9999999999, 1)"));
  EXPECT_EQ(get_or_create_streak(db, clock, "daily")->current_count, 2147483647);
}

}  // namespace
}  // namespace quorvin::badges
