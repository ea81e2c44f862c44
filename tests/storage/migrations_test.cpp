#include "storage/migrations.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "badges/badge_schema.h"
#include "storage/database.h"
#include "storage/session_outcomes.h"
#include "testing/test_support.h"

namespace quorvin::storage {
namespace {

using Outcome = std::tuple<std::string, std::optional<double>, std::optional<double>>;

std::vector<Outcome> outcomes(Database& db) {
  auto stmt = db.prepare("SELECT session_id, final_bandwidth, calibration_score FROM session_outcomes ORDER BY session_id");
  EXPECT_TRUE(stmt.has_value());
  std::vector<Outcome> out;
  while (stmt->step().value()) out.emplace_back(stmt->text(0), stmt->optional_real(1), stmt->optional_real(2));
  return out;
}

// A file as the program left it at schema version 2: every table of today's
// schema but the session outcomes, which version 2 did not have.
void write_version2_file(const std::filesystem::path& file, const std::string& rows) {
  auto db = Database::open(file);
  ASSERT_TRUE(db.has_value()) << db.error();
  ASSERT_TRUE(migrate(*db).has_value());
  ASSERT_TRUE(badges::init_badge_tables(*db).has_value());
  ASSERT_TRUE(db->exec("DROP TABLE session_outcomes; UPDATE schema_version SET version = 2").has_value());
  ASSERT_TRUE(db->exec(rows).has_value());
}

// The upgrade fills the new table from what a version-2 store knows: the final
// bandwidth a badge evaluation kept in an unlocked badge's metadata (the latest
// badge of the session wins), and the calibration of the session's workday.
TEST(Migration3, UpgradesAVersion2FileAndFillsTheOutcomesItsStoreKnows) {
  testing::TempDir dir;
  const auto file = dir.path() / "quorvin.db";
  write_version2_file(file, R"sql(
    INSERT INTO sessions (id, started_at, ended_at, planned_duration_minutes, mode) VALUES
      -- 23:30 UTC is 00:30 on the 2nd at UTC+1, before 05:00: the workday of the 1st.
      ('badges', '2025-03-01T23:30:00.000Z', '2025-03-02T00:20:00.000Z', 50, 'Flow'),
      ('calibrated', '2025-03-02T09:00:00.000Z', '2025-03-02T09:25:00.000Z', 25, 'Zen'),
      ('running', '2025-03-02T11:00:00.000Z', NULL, 25, 'Zen'),
      ('unknown', '2025-03-05T09:00:00.000Z', '2025-03-05T09:25:00.000Z', 25, 'Zen'),
      ('damaged', '2025-03-02T13:00:00.000Z', '2025-03-02T13:25:00.000Z', 25, 'Legend');
    INSERT INTO calibrations (date, calibration_score, sleep_hours, sleep_quality, emotional_residue,
                              emotional_state, timestamp) VALUES
      ('2025-03-01', 81.5, 7, 7, 2, 'calm', 1),
      ('2025-03-02', 64, 6, 5, 3, 'tired', 2);
    INSERT INTO user_badges (id, badge_id, unlocked_at, session_id, metadata) VALUES
      ('b1', 'first_blood', 20, 'badges', '{"finalBandwidth":72}'),
      ('b2', 'getting_started', 10, 'badges', '{"finalBandwidth":66}'),
      ('b3', 'zen_initiate', 30, 'running', '{"finalBandwidth":90}'),
      ('b4', 'legend_born', 40, 'damaged', 'not json'),
      ('b5', 'night_owl', 50, NULL, '{"finalBandwidth":10}');
  )sql");

  auto db = Database::open(file);
  ASSERT_TRUE(db.has_value()) << db.error();
  ASSERT_TRUE(db->exec("PRAGMA foreign_keys = ON").has_value());
  ASSERT_EQ(schema_version(*db), 2);
  ManualClock clock(testing::utc_ms("2025-03-06T12:00:00"), 60);
  ::testing::internal::CaptureStdout();
  auto migrated = migrate(*db, clock);
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(migrated.has_value()) << migrated.error();
  EXPECT_EQ(out, "[Database] Migration v3 completed successfully\n");
  EXPECT_EQ(schema_version(*db), 3);
  // A running session has no outcome yet; one nothing is known of gets no row;
  // unreadable metadata costs only the bandwidth.
  EXPECT_EQ(outcomes(*db), (std::vector<Outcome>{{"badges", 72.0, 81.5},
                                                 {"calibrated", std::nullopt, 64.0},
                                                 {"damaged", std::nullopt, 64.0}}));

  // The next start finds version 3 and changes nothing.
  ASSERT_TRUE(db->exec("UPDATE session_outcomes SET final_bandwidth = 50 WHERE session_id = 'calibrated'").has_value());
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(migrate(*db, clock).has_value());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(std::get<1>(outcomes(*db)[1]), 50.0);

  // Outcomes go with their session.
  ASSERT_TRUE(db->exec("DELETE FROM sessions WHERE id = 'badges'").has_value());
  EXPECT_EQ(outcomes(*db).size(), 2u);
}

// A failure inside the upgrade leaves the file at version 2, without a
// half-filled table, so the next start tries again.
TEST(Migration3, AFailedUpgradeLeavesTheFileAtVersion2) {
  testing::TempDir dir;
  const auto file = dir.path() / "quorvin.db";
  write_version2_file(file,
                      "INSERT INTO sessions (id, started_at, ended_at, planned_duration_minutes, mode) VALUES "
                      "('s', '2025-03-02T09:00:00.000Z', '2025-03-02T09:25:00.000Z', 25, 'Zen');"
                      "INSERT INTO user_badges (id, badge_id, unlocked_at, session_id, metadata) VALUES "
                      "('b', 'first_blood', 1, 's', '{\"finalBandwidth\":70}');"
                      // What the table's own check refuses stands in for any failure on the way.
                      "CREATE TABLE session_outcomes (session_id TEXT PRIMARY KEY, final_bandwidth REAL "
                      "CHECK (final_bandwidth < 0), calibration_score REAL);");
  auto db = Database::open(file);
  ASSERT_TRUE(db.has_value()) << db.error();
  auto migrated = migrate(*db, ManualClock(0, 0));
  ASSERT_FALSE(migrated.has_value());
  EXPECT_EQ(migrated.error().rfind("Migration v3 failed: ", 0), 0u) << migrated.error();
  EXPECT_EQ(schema_version(*db), 2);
  EXPECT_EQ(outcomes(*db).size(), 0u);
}

TEST(SessionOutcomes, ReadsInstantsAndDatesThatNameRealMoments) {
  EXPECT_EQ(parse_instant_ms("2025-03-01T09:00:00.000Z"), testing::utc_ms("2025-03-01T09:00:00"));
  EXPECT_EQ(parse_instant_ms("2025-03-01T09:00:00.250Z"), testing::utc_ms("2025-03-01T09:00:00") + 250);
  EXPECT_EQ(parse_instant_ms("2025-03-01T10:30:00+01:30"), testing::utc_ms("2025-03-01T09:00:00"));
  EXPECT_EQ(parse_instant_ms("2024-02-29T00:00:00Z"), testing::utc_ms("2024-02-29T00:00:00"));
  for (const char* bad : {"", "soon", "2025-03-01", "2025-03-01T09:00:00", "2025-02-29T09:00:00Z",
                          "2025-13-01T09:00:00Z", "2025-03-01T24:00:00Z", "2025-03-01T09:60:00Z",
                          "2025-03-01T09:00:00.Z", "2025-03-01T09:00:00Zjunk", "2025-03-01 09:00:00Z"}) {
    EXPECT_FALSE(parse_instant_ms(bad).has_value()) << bad;
  }
  EXPECT_TRUE(is_calendar_date("2024-02-29"));
  for (const char* bad : {"2025-02-29", "2025-00-10", "2025-3-1", "2025-03-01T00:00:00Z", "yesterday"}) {
    EXPECT_FALSE(is_calendar_date(bad)) << bad;
  }
}

}  // namespace
}  // namespace quorvin::storage
