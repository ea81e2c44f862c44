/*
 * Exercises moving a whole store through an export document and back, the CSV of sessions, and the
 * rows the history panel reads. Most tests fill one source store with awkward values, export it,
 * and import the document, intact or altered, into a second store. Stores are compared through a
 * typed text dump of their tables, so a lost row, a changed number type or a leftover of a refused
 * import shows up as a difference. The history tests read the filled store directly, after
 * damaging or adding single rows by SQL. They rely on the exact values, dates and ids that the
 * shared fill writes, so a change there reaches many expectations.
 */
#include "storage/archive_store.h"
#include "storage/history_store.h"
#include "storage/session_store.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <vector>

#include "bridge/json_depth.h"
#include "commands/commands.h"
#include "commands/data_fixtures.h"
#include "testing/test_support.h"

namespace quorvin::testing {
namespace {

using Dump = std::map<std::string, std::vector<std::vector<std::string>>>;

// Every row of every user table, column by column with its storage class,
// in row order: two stores with equal dumps hold the same records.
Dump dump_store(storage::Database& db) {
  Dump out;
  // sqlite_master also lists SQLite's internal tables, such as sqlite_sequence; the name filter
  // keeps those out of the comparison.
  auto tables = db.prepare(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
  EXPECT_TRUE(tables.has_value());
  std::vector<std::string> names;
  while (tables->step().value()) names.push_back(tables->text(0));
  for (const std::string& table : names) {
    // Ordering by rowid makes the dump repeatable and lets it notice changed row order. A table
    // declared WITHOUT ROWID has no such column and would fail to prepare here.
    auto stmt = db.prepare("SELECT * FROM \"" + table + "\" ORDER BY rowid");
    EXPECT_TRUE(stmt.has_value()) << table;
    // Indexing creates the entry even if the table has no rows, so an empty table differs from a
    // missing one.
    auto& rows = out[table];
    while (stmt->step().value()) {
      std::vector<std::string> row;
      const int n = sqlite3_column_count(stmt->handle());
      for (int i = 0; i < n; ++i) {
        // The class tag after the column name is what separates equal-looking values: integer 75
        // becomes "i:75", real 75.0 becomes "r:75" and text "75" becomes "t:75".
        std::string cell = sqlite3_column_name(stmt->handle(), i) + std::string("=");
        switch (sqlite3_column_type(stmt->handle(), i)) {
          case SQLITE_NULL: cell += "null"; break;
          case SQLITE_INTEGER: cell += "i:" + std::to_string(stmt->int64(i)); break;
          case SQLITE_FLOAT: {
            // Seventeen significant digits tell any two doubles apart. The longest such text, sign
            // and exponent included, is 24 characters, so with the "r:" it fits well inside 40.
            char text[40];
            std::snprintf(text, sizeof text, "r:%.17g", stmt->real(i));
            cell += text;
            break;
          }
          // Text and blobs both end here and share the tag, so the dump does not show a difference
          // in class between those two.
          default: cell += "t:" + stmt->text(i);
        }
        row.push_back(cell);
      }
      rows.push_back(row);
    }
  }
  return out;
}

// Holds the source store and the helpers that fill, export, import and dump. Targets are made
// inside the tests, so each import starts from a store of its own.
class ArchiveStore : public ::testing::Test {
 protected:
  // fill() saves through the commands, so they have to be registered first. A target that is
  // filled by command needs the same call; one that is written by SQL does not.
  void SetUp() override { commands::register_data_commands(source.registry, source.context); }

  // A store with a row in every table and the values most likely to change
  // on the way: unicode, quotes, list columns, reals that look whole, text
  // that looks like JSON but is not compact, damaged list text, a replaced
  // calibration (a gap in the ids), a dangling parking-lot link set to null.
  void fill(TestContext& t) {
    // s1 is saved first because the reflection, the counters, a badge and an outcome below refer
    // to it. The three sessions play different parts: s1 is complete, s2 has merely started, and
    // s3 carries the odd values.
    t.ok("save_session", {{"session", full_session("s1")}});
    t.ok("save_session", {{"session", started_session("s2", "2025-03-02T23:30:00.000Z", "Zen")}});
    Json whole = full_session("s3", "2025-02-27T08:00:00.000Z");
    // A whole-valued real must come back as a real, and the dump tells the two apart. The
    // intention below is valid JSON in a plain text column, which must not be parsed on the way.
    whole["flowEfficiency"] = 75.0;
    whole["intention"] = "[1, 2]";
    t.ok("save_session", {{"session", whole}});
    // Written by SQL so that the damaged list and the lower-case mode are in the store exactly as
    // given, without passing through the save command.
    t.exec("UPDATE sessions SET whitelisted_tabs = 'not json', mode = 'legend' WHERE id = 's3'");
    // Compact JSON in this column, unlike the intention above, is expected to appear in the export
    // as an embedded object.
    t.exec("UPDATE sessions SET end_sub_reason = '{\"a\":1}' WHERE id = 's1'");
    t.ok("save_reflection", {{"reflection",
                              {{"sessionId", "s1"}, {"whatWentWell", "Deep work, \"quiet\""}, {"frictionNotes", nullptr},
                               {"closingEnergy", 4}, {"skipped", false}, {"createdAt", ""}}}});
    // 4000000000 is beyond a signed 32-bit integer, whose largest value is 2147483647, so
    // narrowing anywhere on the way would change it.
    t.ok("save_telemetry_stats",
         {{"sessionId", "s1"},
          {"stats",
           {{"appSwitches", 7}, {"nonWhitelistedSwitches", 3}, {"tabSwitches", 2}, {"nonWhitelistedDomains", 1},
            {"timeInWhitelisted", 4000000000LL}, {"timeInNonWhitelisted", 12}, {"appUsage", {{"Slack", 2}, {"Steam", 1}}},
            {"domainVisits", {{"youtube.com", 1}}}}}});
    t.exec(
        "INSERT INTO telemetry_events (id, session_id, event_type, timestamp, app_name, browser, tab_url, metadata) "
        "VALUES ('e1', 's2', 'tab_switch', 1740000000000, 'Firefox', 'firefox', 'https://a.example/é', '{\"k\":[1]}')");
    Json item = t.ok("add_parking_lot_item", {{"text", "call the bank, then \"sort\" taxes"}});
    // The link and the tags are set by a second command, using the id that the first one returned.
    t.ok("update_parking_lot_item",
         {{"id", item["id"]}, {"updates", {{"sessionId", "s1"}, {"tags", Json::array({"home", "money"})}}}});
    t.ok("add_parking_lot_item", {{"text", "=1+1"}});
    // Saved three times below. The second save has the same date and replaces the first, so the
    // score 80 disappears and 64.25 stays. The third has an earlier date, so insertion order and
    // date order differ. Two rows remain.
    Json calibration = {{"date", "2025-03-01"}, {"calibrationScore", 80.0},   {"sleepHours", 7.5},
                        {"sleepQuality", 7},    {"emotionalResidue", 2},      {"emotionalState", "calm"},
                        {"distractions", Json::array({"phone", "news"})},     {"timestamp", 1740800000000LL}};
    t.ok("save_calibration", {{"data", calibration}});
    calibration["calibrationScore"] = 64.25;
    t.ok("save_calibration", {{"data", calibration}});
    calibration["date"] = "2025-02-28";
    t.ok("save_calibration", {{"data", calibration}});
    t.ok("save_user", {{"firstName", "Zoë"}, {"defaultMode", "Legend"}});
    // The two badges cover metadata with a session and both columns as NULL.
    t.exec(
        "INSERT INTO user_badges (id, badge_id, unlocked_at, session_id, metadata) VALUES "
        "('b1', 'first_session', 1740800000001, 's1', '{\"sessionId\":\"s1\",\"finalBandwidth\":61}'), "
        "('b2', 'night_owl', 1740800000002, NULL, NULL)");
    t.exec(
        "INSERT INTO streaks (id, streak_type, current_count, longest_count, last_activity_date, started_at, "
        "updated_at) VALUES ('st1', 'daily', 3, 9, '2025-03-01', 1740600000000, 1740800000000), "
        "('st2', 'weekly', 1, 1, '2025-W09', NULL, 1740800000000)");
    t.exec("INSERT INTO badge_progress (badge_id, target_value, updated_at) VALUES ('centurion', 100, 1)");
    t.exec("INSERT INTO lifetime_stats (key, value, updated_at) VALUES ('total_sessions', 3, 1), ('total_shares', 0, 2)");
    // Gives the three cases the history tests tell apart: s1 has a final bandwidth, s3 has an
    // outcome whose bandwidth is NULL, and s2 has no outcome row.
    t.exec(
        "INSERT INTO session_outcomes (session_id, final_bandwidth, calibration_score) VALUES "
        "('s1', 61, 64.25), ('s3', NULL, 64.25)");
  }

  // The export time is passed as a constant, so two exports of equal stores are equal documents
  // and can be compared whole.
  Json export_of(TestContext& t) {
    // The lock lives until the helper returns. Tests that take the lock themselves do so after
    // their last call to these helpers.
    auto db = t.app_state.lock();
    auto document = storage::export_archive(**db, 1741000000000);
    EXPECT_TRUE(document.has_value()) << (document ? "" : document.error());
    return document ? *document : Json();
  }

  // Hands the result back unchecked, because the refusal tests need the error text.
  tl::expected<Json, std::string> import_into(TestContext& t, const Json& document) {
    auto db = t.app_state.lock();
    return storage::import_archive(**db, document);
  }

  Dump dump(TestContext& t) {
    auto db = t.app_state.lock();
    return dump_store(**db);
  }

  TestContext source;
};

TEST_F(ArchiveStore, ExportThenImportIntoAFreshStoreGivesAnIdenticalStore) {
  fill(source);
  Json document = export_of(source);
  // Through text, as through the file.
  Json read_back = Json::parse(document.dump(1, '\t'));

  TestContext fresh;
  auto counts = import_into(fresh, read_back);
  ASSERT_TRUE(counts.has_value()) << counts.error();
  // Three saved sessions, and two calibrations although fill() saved three times, since one save
  // replaced another.
  EXPECT_EQ((*counts)["sessions"], 3);
  EXPECT_EQ((*counts)["calibrations"], 2);
  EXPECT_EQ((*counts)["lifetime_stats"], 2);

  Dump before = dump(source);
  Dump after = dump(fresh);
  // The crash-recovery snapshot is the one table left behind; schema_version
  // is the fresh store's own.
  before.erase("recovery_data");
  // Dropped from both sides. The schema_version table stays in the comparison, so both stores must
  // also be at the same schema.
  after.erase("recovery_data");
  EXPECT_EQ(before, after);

  // And the copy exports to the same document.
  EXPECT_EQ(export_of(fresh), document);
}

// A stored list nested nearly as deep as outside JSON may be would put the
// file past that limit once embedded in the document's own levels; it goes as
// its text instead, and the export still imports to the same store.
TEST_F(ArchiveStore, AStoredListNestedNearTheLimitStillRoundTrips) {
  source.ok("save_session", {{"session", full_session("s1")}});
  // In the document the list would sit inside the document object, its tables, the sessions list
  // and the row: 250 levels of its own plus 4 around it make 254.
  const std::string nested = std::string(250, '[') + std::string(250, ']');
  source.exec("UPDATE sessions SET timeline_blocks = '" + nested + "' WHERE id = 's1'");
  Json document = export_of(source);
  // Equality with the string shows that the list went out as text; an embedded array would not
  // compare equal.
  EXPECT_EQ(document["tables"]["sessions"][0]["timeline_blocks"], nested);
  // Read back as an import reads a file.
  auto reread = bridge::parse_outside_json_explained(document.dump(1, '\t'));
  // The reread applies the depth limit for outside JSON, so this fails if the export embedded the
  // list after all.
  ASSERT_TRUE(reread.has_value()) << reread.error();
  TestContext fresh;
  auto counts = import_into(fresh, *reread);
  ASSERT_TRUE(counts.has_value()) << counts.error();
  // One session is all this store was given, so comparing that table is enough.
  EXPECT_EQ(dump(fresh)["sessions"], dump(source)["sessions"]);
}

TEST_F(ArchiveStore, CarriesEveryTableButTheRecoverySnapshotAndTheSchemaVersion) {
  // A table added by a later migration must be added to the archive (or
  // left out on purpose here), never silently dropped from exports.
  auto db = source.app_state.lock();
  auto stmt = (*db)->prepare(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
      "AND name NOT IN ('recovery_data', 'schema_version') ORDER BY name");
  ASSERT_TRUE(stmt.has_value());
  std::vector<std::string> in_store;
  while (stmt->step().value()) in_store.push_back(stmt->text(0));
  std::vector<std::string> carried = storage::archive_tables();
  // The archive's own order need not be alphabetical. SQLite's default text order and std::string
  // both compare bytes, so after sorting the two lists line up.
  std::sort(carried.begin(), carried.end());
  EXPECT_EQ(in_store, carried);
}

TEST_F(ArchiveStore, EmbedsTheStoredListsAsJsonAndKeepsOtherTextAsText) {
  fill(source);
  Json document = export_of(source);
  // The header is pinned on purpose. The NewerVersion refusal uses export version 3, which counts
  // as newer only while the current one is 2, so raising the version means changing both places.
  EXPECT_EQ(document["format"], "quorvin-export");
  EXPECT_EQ(document["version"], 2);
  EXPECT_EQ(document["schemaVersion"], 3);
  EXPECT_EQ(document["exportedAt"], 1741000000000);
  std::map<std::string, Json> sessions;
  // Keyed by id, so the checks below do not depend on the order of the exported rows.
  for (const Json& row : document["tables"]["sessions"]) sessions[row["id"]] = row;
  EXPECT_TRUE(sessions["s1"]["timeline_blocks"].is_array());
  EXPECT_EQ(sessions["s1"]["timeline_blocks"][1]["state"], "flow");
  EXPECT_EQ(sessions["s1"]["end_sub_reason"], Json::parse(R"({"a":1})"));
  // A list column whose text does not parse is carried as that text instead of failing the export.
  EXPECT_EQ(sessions["s3"]["whitelisted_tabs"], "not json");
  // Valid JSON, but in a column that holds prose: it stays a string, spacing included.
  EXPECT_EQ(sessions["s3"]["intention"], "[1, 2]");
  EXPECT_EQ(sessions["s3"]["mode"], "legend");
  // Stored as 75.0, it must not turn into the integer 75, or the import would write another
  // storage class.
  EXPECT_TRUE(sessions["s3"]["flow_efficiency"].is_number_float());
  EXPECT_TRUE(sessions["s2"]["actual_duration_minutes"].is_null());
}

// One way to spoil a good document. `message` is a fragment to look for, not the whole error, so
// it should be specific enough to show that the intended check fired.
struct Refusal {
  const char* name;
  std::function<void(Json&)> change;
  const char* message;
};

class ArchiveRefusal : public ArchiveStore, public ::testing::WithParamInterface<Refusal> {};

TEST_P(ArchiveRefusal, RefusesWithAClearMessageAndWritesNothing) {
  fill(source);
  Json document = export_of(source);
  // Each case alters a document that imports cleanly as it stands, so the refusal is due to this
  // one change.
  GetParam().change(document);

  TestContext target;
  // A fresh program reads its streaks at start, creating zero rows; they are
  // not history and must survive a refused import unchanged.
  target.exec("INSERT INTO streaks (id, streak_type, updated_at) VALUES ('z', 'daily', 5)");
  // Taken after the streak row went in, so the comparison at the end covers that row as well as
  // the empty tables.
  Dump before = dump(target);
  auto result = import_into(target, document);
  ASSERT_FALSE(result.has_value());
  // rfind with position 0 can match at the very start alone, which makes this a test for the
  // prefix.
  EXPECT_EQ(result.error().rfind("Failed to import data: ", 0), 0u) << result.error();
  EXPECT_NE(result.error().find(GetParam().message), std::string::npos) << result.error();
  EXPECT_EQ(dump(target), before);
}

// Rows in messages count from 1 while the changes index from 0: altering sessions[1] is reported
// as row 2, and a copy appended to the three sessions as row 4. Values sit just past what a check
// must catch: 4294967296 is 2^32, which cut to 32 bits would read as 0. The names become part of
// the test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveRefusal,
    ::testing::Values(
        Refusal{"NotAnObject", [](Json& d) { d = Json::array(); }, "not a Quorvin export"},
        Refusal{"OtherFormat", [](Json& d) { d["format"] = "something-else"; }, "not a Quorvin export"},
        Refusal{"NewerVersion", [](Json& d) { d["version"] = 3; }, "newer version of Quorvin (export version 3"},
        Refusal{"VersionAsText", [](Json& d) { d["version"] = "1"; }, "no valid \"version\""},
        Refusal{"VersionZero", [](Json& d) { d["version"] = 0; }, "no valid \"version\""},
        Refusal{"NoTables", [](Json& d) { d.erase("tables"); }, "no \"tables\""},
        Refusal{"UnknownTable", [](Json& d) { d["tables"]["recovery_data"] = Json::array(); }, "unknown table"},
        Refusal{"RowsNotAList", [](Json& d) { d["tables"]["sessions"] = Json::object(); }, "not a list of rows"},
        Refusal{"RowNotAnObject", [](Json& d) { d["tables"]["calibrations"][0] = 5; }, "calibrations row 1 is not"},
        Refusal{"UnknownColumn", [](Json& d) { d["tables"]["sessions"][1]["colour"] = "red"; },
                "sessions row 2 has an unknown column \"colour\""},
        Refusal{"BooleanValue", [](Json& d) { d["tables"]["reflections"][0]["skipped"] = true; }, "wrong kind"},
        // Passes the shape checks and fails inside the transaction, after
        // the sessions and calibrations went in: all of it is rolled back.
        Refusal{"DanglingReflection", [](Json& d) { d["tables"]["reflections"][0]["session_id"] = "gone"; },
                "FOREIGN KEY constraint failed; nothing was imported"},
        Refusal{"DuplicateSession", [](Json& d) { d["tables"]["sessions"].push_back(d["tables"]["sessions"][0]); },
                "sessions row 4: UNIQUE constraint failed"},
        Refusal{"MissingRequiredValue", [](Json& d) { d["tables"]["user_badges"][1].erase("unlocked_at"); },
                "user_badges row 2 has no \"unlocked_at\""},
        // A text primary key SQLite would take as NULL; no reader could read the row.
        Refusal{"MissingTextKey", [](Json& d) { d["tables"]["sessions"][0].erase("id"); }, "sessions row 1 has no \"id\""},
        // Values of the wrong kind or outside what their records allow, each named by
        // table, row and field; the store's own readers would fail on (or misread) them.
        Refusal{"TextInAnIntegerColumn", [](Json& d) { d["tables"]["sessions"][0]["planned_duration_minutes"] = "fifty"; },
                "sessions row 1, field \"planned_duration_minutes\": expected a whole number, found \"fifty\""},
        Refusal{"HugeRealInAnIntegerColumn", [](Json& d) { d["tables"]["sessions"][0]["actual_duration_minutes"] = 1e308; },
                "sessions row 1, field \"actual_duration_minutes\": expected a whole number, found 1e+308"},
        Refusal{"IntegerBeyond32Bits", [](Json& d) { d["tables"]["calibrations"][0]["sleep_quality"] = 4294967296LL; },
                "calibrations row 1, field \"sleep_quality\": is out of range"},
        Refusal{"ModeAsANumber", [](Json& d) { d["tables"]["sessions"][1]["mode"] = 42; },
                "sessions row 2, field \"mode\": expected text, found 42"},
        Refusal{"StartThatIsNotADate", [](Json& d) { d["tables"]["sessions"][0]["started_at"] = "last Tuesday"; },
                "sessions row 1, field \"started_at\": expected a date and time"},
        Refusal{"EndOnTheThirtiethOfFebruary",
                [](Json& d) { d["tables"]["sessions"][0]["ended_at"] = "2025-02-30T09:50:00.000Z"; },
                "sessions row 1, field \"ended_at\": expected a date and time"},
        Refusal{"CalibrationDateThatIsNotADate", [](Json& d) { d["tables"]["calibrations"][1]["date"] = "2025-13-01"; },
                "calibrations row 2, field \"date\": expected a date such as 2025-03-01"},
        Refusal{"NegativePlannedDuration", [](Json& d) { d["tables"]["sessions"][0]["planned_duration_minutes"] = -25; },
                "sessions row 1, field \"planned_duration_minutes\": must not be negative"},
        Refusal{"NegativeActualDuration", [](Json& d) { d["tables"]["sessions"][0]["actual_duration_minutes"] = -1; },
                "sessions row 1, field \"actual_duration_minutes\": must not be negative"},
        Refusal{"NegativeTimeInWhitelisted",
                [](Json& d) { d["tables"]["session_telemetry_stats"][0]["time_in_whitelisted"] = -4; },
                "session_telemetry_stats row 1, field \"time_in_whitelisted\": must not be negative"},
        Refusal{"ScoreAboveAHundred", [](Json& d) { d["tables"]["calibrations"][0]["calibration_score"] = 1e308; },
                "calibrations row 1, field \"calibration_score\": must be from 0 to 100"},
        Refusal{"NullWhereTheReaderNeedsAValue",
                [](Json& d) { d["tables"]["sessions"][0]["longest_streak_minutes"] = nullptr; },
                "sessions row 1, field \"longest_streak_minutes\": must have a value"},
        Refusal{"DistractionsThatAreNotAList", [](Json& d) { d["tables"]["calibrations"][0]["distractions"] = "phone"; },
                "calibrations row 1, field \"distractions\": expected a list of texts"},
        Refusal{"ListTextNestedTooDeep",
                [](Json& d) { d["tables"]["sessions"][0]["timeline_blocks"] = std::string(70000, '[') + std::string(70000, ']'); },
                "sessions row 1, field \"timeline_blocks\": nests too deep to be read back"},
        Refusal{"OutcomeOfAnUnknownSession",
                [](Json& d) { d["tables"]["session_outcomes"][0]["session_id"] = "gone"; },
                "FOREIGN KEY constraint failed; nothing was imported"},
        Refusal{"FinalBandwidthAsText", [](Json& d) { d["tables"]["session_outcomes"][0]["final_bandwidth"] = "high"; },
                "session_outcomes row 1, field \"final_bandwidth\": expected a number, found \"high\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArchiveStore, RefusesAStoreThatAlreadyHoldsHistory) {
  fill(source);
  Json document = export_of(source);

  TestContext target;
  // This target saves through a command, so it needs the registration that SetUp gives the source
  // alone.
  commands::register_data_commands(target.registry, target.context);
  target.ok("save_session", {{"session", started_session("mine")}});
  // A current count of 2 makes this row history. The streak rows in the other tests leave the
  // counts at their defaults and do not block an import.
  target.exec("INSERT INTO streaks (id, streak_type, current_count, updated_at) VALUES ('z', 'daily', 2, 5)");
  Dump before = dump(target);
  auto result = import_into(target, document);
  ASSERT_FALSE(result.has_value());
  // Compared in full: the message names the tables that hold records with their counts, and leaves
  // out the empty ones.
  EXPECT_EQ(result.error(),
            "Failed to import data: this store already holds records (sessions: 1, streaks: 1); "
            "import needs an empty store");
  // The refusal must leave the user's own session and streak as they were.
  EXPECT_EQ(dump(target), before);
}

TEST_F(ArchiveStore, ReplacesStreakBookkeepingAndTheUserRowOfAFreshStore) {
  fill(source);
  Json document = export_of(source);
  TestContext target;
  // Two rows without counts, one of a type the file does not have. Both must go, not just the one
  // whose type matches.
  target.exec("INSERT INTO streaks (id, streak_type, updated_at) VALUES ('z1', 'daily', 5), ('z2', 'zen_daily', 5)");
  target.exec("INSERT INTO badge_progress (badge_id, target_value, updated_at) VALUES ('other', 5, 5)");
  // The source has a user row too, so the import has to replace this one rather than collide with
  // it.
  target.exec("INSERT INTO user_data (id, first_name, default_mode) VALUES (1, 'Set up first', 'Zen')");
  auto result = import_into(target, document);
  ASSERT_TRUE(result.has_value()) << result.error();
  Dump before = dump(source);
  Dump after = dump(target);
  // Whole tables are compared, so a leftover row of the target would fail as surely as a missing
  // row of the source.
  EXPECT_EQ(after["streaks"], before["streaks"]);
  EXPECT_EQ(after["badge_progress"], before["badge_progress"]);
  EXPECT_EQ(after["user_data"], before["user_data"]);
}

TEST_F(ArchiveStore, KeepsTheCalibrationsOfANewInstallForDatesTheFileLacks) {
  fill(source);
  Json document = export_of(source);
  TestContext target;
  // One date is also in the file and one is not. Calibrations already present do not make the
  // import refuse, unlike sessions.
  target.exec(
      "INSERT INTO calibrations (date, calibration_score, sleep_hours, sleep_quality, emotional_residue, "
      "emotional_state, distractions, timestamp) VALUES "
      "('2025-03-01', 11, 4, 2, 5, 'tired', '[]', 1), ('2025-03-09', 77, 8, 8, 1, 'fresh', '[\"mail\"]', 2)");
  auto result = import_into(target, document);
  ASSERT_TRUE(result.has_value()) << result.error();
  auto db = target.app_state.lock();
  auto stmt = (*db)->prepare("SELECT date, calibration_score, emotional_state FROM calibrations ORDER BY date");
  ASSERT_TRUE(stmt.has_value());
  std::vector<std::string> rows;
  while (stmt->step().value()) {
    // std::to_string writes a double with six decimals, hence 64.250000 in the expected rows.
    rows.push_back(stmt->text(0) + " " + std::to_string(stmt->real(1)) + " " + stmt->text(2));
  }
  // The file's row wins for its own date; the new install's other day stays.
  EXPECT_EQ(rows, (std::vector<std::string>{"2025-02-28 64.250000 calm", "2025-03-01 64.250000 calm",
                                            "2025-03-09 77.000000 fresh"}));
}

TEST_F(ArchiveStore, SessionsCsvQuotesFieldsAndDefusesFormulas) {
  Json quoted = started_session("q", "2025-03-05T10:00:00.000Z");
  // Quotes, a comma and a line break in one field: it has to be wrapped in quotes, with the inner
  // quotes doubled.
  quoted["intention"] = "Write \"intro\", then\nedit";
  quoted["flowEfficiency"] = 66.5;
  source.ok("save_session", {{"session", quoted}});
  Json formula = started_session("f", "2025-03-04T10:00:00.000Z", "Legend");
  // A spreadsheet would evaluate a cell that starts with "=". The export puts an apostrophe before
  // it, and the field is then quoted because it contains quotes itself.
  formula["intention"] = "=HYPERLINK(\"x\")";
  source.ok("save_session", {{"session", formula}});

  auto db = source.app_state.lock();
  auto csv = storage::export_sessions_csv(**db);
  ASSERT_TRUE(csv.has_value()) << csv.error();
  EXPECT_EQ(csv->sessions, 2);
  // The rows come by start time, so f of 4 March precedes q of 5 March although q was saved first.
  // Records end in CR LF, while the line break inside the quoted intention stays a bare LF.
  // Missing values are empty fields, not the word null.
  EXPECT_EQ(csv->text,
            "id,started_at,ended_at,planned_duration_minutes,actual_duration_minutes,mode,intention,victory_level,"
            "flow_efficiency,longest_streak_minutes,distraction_attempts,interventions_used,end_reason,end_sub_reason\r\n"
            "f,2025-03-04T10:00:00.000Z,,25,,Legend,\"'=HYPERLINK(\"\"x\"\")\",,,0,0,0,,\r\n"
            "q,2025-03-05T10:00:00.000Z,,25,,Flow,\"Write \"\"intro\"\", then\nedit\",,66.5,0,0,0,,\r\n");
}

// The row the history panel gets for a stored record: what its overview and
// list show, position by position (see storage/history_store.h).
Json history_row(const Json& record, const Json& app_usage, const Json& domain_visits, const Json& final_bandwidth) {
  // The lists are flattened to what is drawn. A timeline block from 0 to 20 in state "working"
  // adds the three values 0, 20, "working", so the array's length is three times the number of
  // blocks.
  Json timeline = Json::array(), types = Json::array(), apps = Json::array(), sites = Json::array();
  for (const Json& block : record["timelineBlocks"]) {
    timeline.push_back(block["start"]);
    timeline.push_back(block["end"]);
    timeline.push_back(block["state"]);
  }
  for (const Json& event : record["distractionEvents"]) types.push_back(event["type"]);
  for (const Json& app : record["whitelistedApps"]) apps.push_back(app["appName"]);
  for (const Json& tab : record["whitelistedTabs"]) sites.push_back(tab["url"]);
  // Fourteen values: the record's own fields at 0 to 6, its four lists at 7 to 10, and at 11 to 13
  // the counters and final bandwidth, which are not part of the record and are passed in by the
  // caller.
  return Json::array({record["sessionId"], record["startedAt"], record["actualDurationMinutes"], record["mode"],
                      record["intention"], record["victoryLevel"], record["flowEfficiency"], timeline, types, apps,
                      sites, app_usage, domain_visits, final_bandwidth});
}

TEST_F(ArchiveStore, HistoryRowsCarryCountersCalibrationsAndRecordedFinalBandwidths) {
  fill(source);
  // Damages one calibration's list after fill(), to check below that it reads as an empty list and
  // does not fail the whole read.
  source.exec("UPDATE calibrations SET distractions = 'broken' WHERE date = '2025-02-28'");
  auto db = source.app_state.lock();
  auto history = storage::read_history(**db);
  ASSERT_TRUE(history.has_value()) << history.error();
  // The history comes back as text, so it is parsed before anything can be checked.
  const Json h = Json::parse(*history);
  EXPECT_EQ(h.size(), 2u);  // sessions and calibrations, nothing else
  ASSERT_EQ(h["sessions"].size(), 3u);
  for (const Json& row : h["sessions"]) EXPECT_EQ(row.size(), static_cast<std::size_t>(storage::kHistoryRowLength));
  // Newest first puts s2 of 2 March at 0, s1 of 1 March at 1 and s3 of 27 February at 2.
  const Json& s1 = h["sessions"][1];
  EXPECT_EQ(h["sessions"][0][0], "s2");  // newest first
  EXPECT_EQ(s1[0], "s1");
  EXPECT_EQ(s1[11], Json::parse(R"({"Slack": 2, "Steam": 1})"));
  EXPECT_EQ(s1[12], Json::parse(R"({"youtube.com": 1})"));
  EXPECT_EQ(s1[13], 61.0);
  // No counters, no final bandwidth.
  EXPECT_EQ(h["sessions"][0][11], nullptr);
  // A session without counters gives null here, which differs from counters that were recorded and
  // are empty.
  EXPECT_EQ(h["sessions"][0][12], nullptr);
  EXPECT_EQ(h["sessions"][0][13], nullptr);
  const Json& s3 = h["sessions"][2];
  EXPECT_EQ(s3[3], "Flow");             // "legend" read tolerantly
  EXPECT_EQ(s3[10], Json::array());     // a damaged whitelist reads as none
  EXPECT_EQ(s3[4], "[1, 2]");           // a text that looks like JSON stays a text
  ASSERT_EQ(h["calibrations"].size(), 2u);
  // Calibrations run from the oldest day to the newest, the opposite of the sessions.
  EXPECT_EQ(h["calibrations"][0]["date"], "2025-02-28");
  EXPECT_EQ(h["calibrations"][0]["distractions"], Json::array());
  EXPECT_EQ(h["calibrations"][1]["calibrationScore"], 64.25);
}

// The chart's figure is the session's own outcome, kept when it completed; a
// badge's metadata no longer stands in for it (that was all most sessions had).
TEST_F(ArchiveStore, HistoryReadsFinalBandwidthsFromTheSessionOutcomes) {
  fill(source);
  // Both badges name a bandwidth that must be ignored: 72 for s1, whose outcome says otherwise,
  // and 40.5 for s3, whose outcome has none.
  source.exec(
      "INSERT INTO user_badges (id, badge_id, unlocked_at, session_id, metadata) VALUES "
      "('b4', 'deep_diver', 1740800000009, 's1', '{\"finalBandwidth\":72}'), "
      "('b5', 'marathon', 1740800000007, 's3', '{\"finalBandwidth\":40.5}')");
  // Moved away from the 61 that badge b1 also carries, so 57.5 can have come from the outcome
  // alone.
  source.exec("UPDATE session_outcomes SET final_bandwidth = 57.5 WHERE session_id = 's1'");
  auto db = source.app_state.lock();
  auto history = storage::read_history(**db);
  ASSERT_TRUE(history.has_value()) << history.error();
  const Json read = Json::parse(*history);
  std::map<std::string, Json> bandwidths;
  // Position 0 is the session's id and 13 its final bandwidth.
  for (const Json& row : read["sessions"]) bandwidths[row[0].get<std::string>()] = row[13];
  // s3's outcome knows only its calibration; s2 never completed.
  EXPECT_EQ(bandwidths, (std::map<std::string, Json>{{"s1", 57.5}, {"s2", nullptr}, {"s3", nullptr}}));
}

TEST_F(ArchiveStore, HistoryLeavesOutTheDetailsOfSessionsBeforeTheShownDays) {
  fill(source);  // s3 started 2025-02-27, s1 2025-03-01, s2 2025-03-02
  auto db = source.app_state.lock();
  auto all = storage::read_history(**db);
  // The bound is inclusive: s1 started on that very day and is expected whole.
  auto recent = storage::read_history(**db, "2025-03-01");
  ASSERT_TRUE(all.has_value() && recent.has_value());
  const Json full = Json::parse(*all)["sessions"];
  const Json part = Json::parse(*recent)["sessions"];
  ASSERT_EQ(part.size(), 3u);
  // On or after the day: whole rows, as without a bound.
  EXPECT_EQ(part[0], full[0]);
  EXPECT_EQ(part[1], full[1]);
  // Before it: what the list shows, and nothing else.
  Json expected = full[2];
  // The shortened row keeps its length, so positions mean the same in both kinds: the lists at 7
  // to 10 become empty arrays and the values at 11 to 13 become null.
  for (int i = 7; i <= 10; ++i) expected[i] = Json::array();
  for (int i = 11; i <= 13; ++i) expected[i] = nullptr;
  EXPECT_EQ(part[2], expected);
  EXPECT_NE(full[2][7], Json::array()) << "the fixture's s3 has a timeline to leave out";
  // Calibrations of 2025-02-28 and 2025-03-01: only the one on the day is drawn.
  const Json calibrations = Json::parse(*recent)["calibrations"];
  // The bound applies to calibrations as well, but there an earlier one is left out altogether
  // instead of being shortened.
  ASSERT_EQ(calibrations.size(), 1u);
  EXPECT_EQ(calibrations[0]["date"], "2025-03-01");
  EXPECT_EQ(Json::parse(*all)["calibrations"].size(), 2u);
}

// Of a session before the detail day only what the list shows is read: its lists
// and counters are not decoded at all, so even unreadable ones (which fail a
// whole read) cost nothing, while those of later days are read as ever.
TEST_F(ArchiveStore, HistoryDecodesNoListsOrCountersOfSessionsBeforeTheDetailDay) {
  fill(source);
  // The lock is dropped when the lambda returns, so the test can change the store between reads.
  auto read = [&](std::optional<std::string> since) {
    auto db = source.app_state.lock();
    return storage::read_history(**db, since);
  };
  // A blob where the reader expects list text is an error for the whole read, unlike text that
  // merely fails to parse, which reads as an empty list.
  source.exec("UPDATE sessions SET timeline_blocks = X'00' WHERE id = 's3'");
  // fill() wrote no counters for s3, so this adds the row.
  source.exec("INSERT OR REPLACE INTO session_telemetry_stats (session_id, app_usage) VALUES ('s3', X'00')");
  auto all = read(std::nullopt);
  ASSERT_FALSE(all.has_value());
  EXPECT_EQ(all.error().rfind("Failed to read session row: ", 0), 0u) << all.error();
  // Repairing the timeline lets the read get past the sessions, so that the unreadable counters
  // are shown to fail it too. Without this step the first error would hide the second.
  source.exec("UPDATE sessions SET timeline_blocks = '[]' WHERE id = 's3'");
  all = read(std::nullopt);
  ASSERT_FALSE(all.has_value());
  EXPECT_EQ(all.error().rfind("Failed to read telemetry stats row: ", 0), 0u) << all.error();

  // Damages the timeline again, so the bounded read below faces both unreadable values at once.
  source.exec("UPDATE sessions SET timeline_blocks = X'00' WHERE id = 's3'");
  auto recent = read("2025-03-01");
  ASSERT_TRUE(recent.has_value()) << recent.error();
  const Json sessions = Json::parse(*recent)["sessions"];
  ASSERT_EQ(sessions.size(), 3u);
  // s1 lies on the day itself, so its counters and timeline must still be decoded.
  EXPECT_EQ(sessions[1][0], "s1");
  EXPECT_EQ(sessions[1][11], Json::parse(R"({"Slack": 2, "Steam": 1})"));
  EXPECT_NE(sessions[1][7], Json::array());
  EXPECT_EQ(sessions[2][0], "s3");
  EXPECT_EQ(sessions[2][7], Json::array());
  EXPECT_EQ(sessions[2][11], nullptr);
}

// The rows are written as text without a document; read back they must be the
// projection of exactly what "get_all_sessions" answers, awkward texts included.
TEST_F(ArchiveStore, HistoryRowsAreTheStoredSessionsProjected) {
  fill(source);
  // Starts from a stored complete record, so every field is present. With the new id it is saved
  // as a fourth session, and the start on 9 March makes it the newest and so row 0 below.
  Json odd = source.ok("get_session", {{"sessionId", "s1"}});
  odd["sessionId"] = "odd";
  odd["startedAt"] = "2025-03-09T10:00:00.000Z";
  // Covers what a hand-written JSON writer can get wrong: quotes, backslashes and control
  // characters need escaping, while multi-byte UTF-8 and the line separator U+2028 must come
  // through unchanged.
  odd["intention"] = "quote \" back\\slash\nnew line\ttab \x01 control, Zo\xc3\xab \xf0\x9f\x9a\x80, \u2028";
  // The sum is 0.30000000000000004, which needs all 17 significant digits; a shorter print would
  // read back as 0.3.
  odd["flowEfficiency"] = 0.1 + 0.2;
  odd["distractionEvents"] = Json::array({{{"timestamp", 5}, {"type", "social \"media\""}}, {{"timestamp", 9}, {"type", ""}}});
  odd["whitelistedApps"] = Json::array({{{"appName", "Caf\xc3\xa9"}, {"purpose", nullptr}}});
  odd["whitelistedTabs"] = Json::array({{{"url", "a.b/?q=\"x\""}, {"title", ""}, {"purpose", "read"}}});
  source.ok("save_session", {{"session", odd}});

  auto db = source.app_state.lock();
  auto history = storage::read_history(**db);
  ASSERT_TRUE(history.has_value()) << history.error();
  // The record reader serves as the reference. Without limits it returns every session, so the
  // counts have to agree.
  auto sessions = storage::get_all_sessions(**db, std::nullopt, std::nullopt);
  ASSERT_TRUE(sessions.has_value()) << sessions.error();
  const Json read = Json::parse(*history)["sessions"];
  ASSERT_EQ(read.size(), sessions->size());
  // Rows are paired by position, so this also checks that both readers use the same order.
  for (std::size_t i = 0; i < read.size(); ++i) {
    const Json record = Json((*sessions)[i]);
    // Counters and bandwidths are checked above; here the record's own part.
    Json expected = history_row(record, read[i][11], read[i][12], read[i][13]);
    EXPECT_EQ(read[i], expected) << "row " << i;
  }
  EXPECT_EQ(read[0][4], odd["intention"]);
  EXPECT_EQ(read[0][6].get<double>(), 0.1 + 0.2);  // not rounded on the way
  // Written out by hand, so a mistake shared by history_row and the reader would still show: four
  // blocks give twelve values.
  EXPECT_EQ(read[0][7], Json::parse(R"([0,20,"working",20,45,"flow",45,47,"distracted",47,50,"reset"])"));
  // An event with an empty type keeps its place in the list instead of being skipped.
  EXPECT_EQ(read[0][8], Json::parse(R"(["social \"media\"", ""])"));
}

}  // namespace
}  // namespace quorvin::testing
