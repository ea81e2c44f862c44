/*
 * Exercises exporting the session store to a file and importing it back, against real files in a
 * temporary directory and a real database. The fixture seeds two sessions; the tests export them
 * as JSON or CSV, read the file or import it into a second TestContext, and compare what that
 * store answers with the source. A parameterized suite edits the text of a genuine export and
 * expects the import to refuse it without touching the target store. Tests that poison the lock do
 * so as their last step, because later calls on that context answer the lock error.
 */
#include "commands/data_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <vector>

#include "commands/commands.h"
#include "commands/data_fixtures.h"
#include "testing/test_support.h"

namespace quorvin::testing {
namespace {

// Opens in binary mode so that carriage returns and database bytes arrive unchanged. A file that
// cannot be opened yields an empty string rather than an error.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Truncates whatever the file held. The stream is a temporary, so it is flushed and closed at the
// end of the statement and the next line can already read the file.
void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class DataArchive : public ::testing::Test {
 protected:
  // Registration comes first because the ok calls below run commands by name. The sessions start
  // on different days, s1 on 1 March and s2 on 2 March, which gives the ordering checks a definite
  // answer.
  void SetUp() override {
    commands::register_data_commands(t.registry, t.context);
    t.ok("save_session", {{"session", full_session("s1")}});
    t.ok("save_session", {{"session", started_session("s2", "2025-03-02T08:00:00.000Z")}});
  }

  TestContext t;
};

// Checks the summary the export answers, then the file itself, then that the file is enough to
// rebuild the same sessions elsewhere. The space in the file name shows that the path is used as
// it stands.
TEST_F(DataArchive, ExportsJsonToAFileThatImportsIntoAnotherStore) {
  const auto file = t.dir.path() / "quorvin export.json";
  Result answer = commands::export_to_file(t.app_state, t.clock, "json", file);
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ((*answer)["path"], file.string());
  EXPECT_EQ((*answer)["format"], "json");
  EXPECT_EQ((*answer)["sessions"], 2);
  // Compares the reported count with the size on disk, so a tail that was never written would show
  // as a difference.
  EXPECT_EQ((*answer)["bytes"], std::filesystem::file_size(file));
  // Only its owner may read a file holding the whole history.
  struct stat info {};
  // An assertion, since info means nothing when stat fails.
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also carries and keeps the permissions; 0600 is
  // read and write for the owner, nothing for group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.dir.path()), {}), 2);  // the database and the export

  // A second context has its own store, so the sessions found there can only come from the file.
  // The import works on app_state directly; the commands are registered afterwards just to query
  // the result.
  TestContext other;
  Result imported = commands::import_from_file(other.app_state, file);
  ASSERT_TRUE(imported.has_value()) << imported.error();
  EXPECT_EQ((*imported)["sessions"], 2);
  commands::register_data_commands(other.registry, other.context);
  EXPECT_EQ(other.ok("get_all_sessions"), t.ok("get_all_sessions"));
}

// The target exists beforehand, so this covers replacing a file as well as the CSV layout.
TEST_F(DataArchive, ExportsTheSessionsAsCsvOverAnExistingFile) {
  const auto file = t.dir.path() / "sessions.csv";
  write_text(file, "old content that is much longer than nothing");
  Result answer = commands::export_to_file(t.app_state, t.clock, "csv", file);
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ((*answer)["sessions"], 2);
  const std::string text = read_text(file);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test: the header must be the first thing in the file, with none of the old content before it.
  EXPECT_EQ(text.rfind("id,started_at,", 0), 0u);
  // Including the line break in the search proves both that rows end in CRLF and that s1 begins a
  // row instead of appearing inside another field.
  EXPECT_NE(text.find("\r\ns1,2025-03-01T09:00:00.000Z,"), std::string::npos);
}

// Walks through the failures one at a time: unwritable target, unknown format, unreadable source,
// broken JSON and poisoned lock. The order matters at the end, because poisoning affects the
// shared context.
TEST_F(DataArchive, FailuresNameWhatWentWrong) {
  // The parent folder does not exist, so opening the target fails with the system's "No such file
  // or directory", which the message must pass on together with the path.
  const auto missing_dir = t.dir.path() / "no such folder" / "x.json";
  Result unwritable = commands::export_to_file(t.app_state, t.clock, "json", missing_dir);
  ASSERT_FALSE(unwritable.has_value());
  EXPECT_EQ(unwritable.error(),
            "Failed to export data: cannot write " + missing_dir.string() + ": No such file or directory");

  Result format = commands::export_to_file(t.app_state, t.clock, "xml", t.dir.path() / "x.xml");
  ASSERT_FALSE(format.has_value());
  EXPECT_EQ(format.error(), "Failed to export data: unknown format \"xml\"");

  TestContext empty;
  Result absent = commands::import_from_file(empty.app_state, t.dir.path() / "absent.json");
  ASSERT_FALSE(absent.has_value());
  // Only the start is compared, which leaves the path and the system's reason free.
  EXPECT_EQ(absent.error().rfind("Failed to import data: cannot read ", 0), 0u) << absent.error();

  const auto garbage = t.dir.path() / "garbage.json";
  // The object stops after a comma, so the parser reaches the end of the input while it still
  // expects a key.
  write_text(garbage, "{\"format\": \"quorvin-export\", ");
  Result malformed = commands::import_from_file(empty.app_state, garbage);
  ASSERT_FALSE(malformed.has_value());
  EXPECT_EQ(malformed.error().rfind("Failed to import data: the file is not valid JSON (", 0), 0u) << malformed.error();

  // From here on t.app_state cannot be locked, so this stays the last case. The export must pass
  // the lock error on without its usual prefix, and must leave no file at the target.
  t.poison();
  Result poisoned = commands::export_to_file(t.app_state, t.clock, "json", t.dir.path() / "p.json");
  ASSERT_FALSE(poisoned.has_value());
  EXPECT_EQ(poisoned.error(), "poisoned lock: another task failed inside");
  EXPECT_FALSE(std::filesystem::exists(t.dir.path() / "p.json"));
}

TEST(HistoryRequest, ReadsTheDayFromWhichSessionsComeInDetail) {
  using Since = std::optional<std::string>;
  // A missing key, a null and unrelated keys all read as an empty optional, which is a success and
  // not an error; a well-formed date comes back as the same text.
  const std::pair<const char*, Since> accepted[] = {
      {R"({})", Since()},
      {R"({"op": "history"})", Since()},
      {R"({"detailSince": null})", Since()},
      {R"({"detailSince": "2025-03-01"})", Since("2025-03-01")},
  };
  for (const auto& [text, since] : accepted) {
    auto read = commands::history_detail_since(Json::parse(text));
    ASSERT_TRUE(read.has_value()) << text;
    EXPECT_EQ(*read, since) << text;
  }
  // Refused here are a number, a month without its leading zero and a valid date with more text
  // behind it, so the whole string has to match the form, not just its first ten characters.
  for (const char* text : {R"({"detailSince": 20250301})", R"({"detailSince": "2025-3-1"})",
                           R"({"detailSince": "2025-03-01' OR 1=1"})", R"({"detailSince": ""})"}) {
    auto read = commands::history_detail_since(Json::parse(text));
    ASSERT_FALSE(read.has_value()) << text;
    EXPECT_EQ(read.error(), "history: \"detailSince\" must be a date (YYYY-MM-DD)");
  }
}

// The answer is JSON text, not a Json value, so it is parsed before being inspected.
TEST_F(DataArchive, HistoryAnswersEverythingThePanelReads) {
  auto text = commands::read_history(t.app_state);
  ASSERT_TRUE(text.has_value()) << text.error();
  const Json history = Json::parse(*text);
  ASSERT_EQ(history["sessions"].size(), 2u);
  // Sessions come newest first: s2 starts a day after s1. Each row is a plain array whose first
  // element is the id, so readers depend on the column positions.
  EXPECT_EQ(history["sessions"][0][0], "s2");
  EXPECT_TRUE(history["sessions"][0].is_array());
  EXPECT_TRUE(history["calibrations"].is_array());

  t.poison();
  auto poisoned = commands::read_history(t.app_state);
  ASSERT_FALSE(poisoned.has_value());
  EXPECT_EQ(poisoned.error(), "poisoned lock: another task failed inside");
}

// A file picked for import is outside input: whatever it holds, the import
// answers an error naming what is wrong, the program keeps running and the
// store's files keep every byte. Each case edits a real export's text.
struct HostileFile {
  // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
  // or underscores.
  const char* name;
  // Takes the export's text by value and returns the changed text, so a case can modify its
  // argument freely.
  std::function<std::string(std::string)> edit;
  // A fragment that must occur somewhere in the error, not the entire error.
  const char* message;
};

// Replaces the first `from` in `text`, failing the test when there is none.
std::string replace_first(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a function
  // that returns a string. The text then comes back unchanged.
  EXPECT_NE(at, std::string::npos) << "the export holds no " << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Joins the database file and its log into one string, so a single comparison before and after the
// import covers both. When there is no log, the database file stands alone.
std::string store_bytes(const std::filesystem::path& dir) {
  // The write-ahead log holds what the file does not yet: both must stay.
  std::string bytes = read_text(dir / "quorvin.db");
  if (std::filesystem::exists(dir / "quorvin.db-wal")) bytes += read_text(dir / "quorvin.db-wal");
  return bytes;
}

// DataArchive already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in Test a second time.
class ImportRefusal : public DataArchive, public ::testing::WithParamInterface<HostileFile> {};

TEST_P(ImportRefusal, AnswersAnErrorAndLeavesTheStoreByteForByte) {
  const auto exported = t.dir.path() / "export.json";
  ASSERT_TRUE(commands::export_to_file(t.app_state, t.clock, "json", exported).has_value());
  const auto hostile = t.dir.path() / "hostile.json";
  // Starting from a real export keeps the rest of the document valid, so the refusal can be traced
  // to the one edit.
  write_text(hostile, GetParam().edit(read_text(exported)));

  TestContext target;
  commands::register_data_commands(target.registry, target.context);
  // Puts a row into the target first, so the import has existing data it could damage. No sessions
  // are saved, which is why the final query expects an empty list.
  target.ok("save_calibration", {{"data",
                                  {{"date", "2025-03-01"}, {"calibrationScore", 70.0}, {"sleepHours", 7.0},
                                   {"sleepQuality", 6}, {"emotionalResidue", 3}, {"emotionalState", "calm"},
                                   {"distractions", Json::array()}, {"timestamp", 1}}}});
  // Taken after the last deliberate write and just before the import, so any difference afterwards
  // is the import's doing.
  const std::string before = store_bytes(target.dir.path());
  Result imported = commands::import_from_file(target.app_state, hostile);
  ASSERT_FALSE(imported.has_value());
  EXPECT_EQ(imported.error().rfind("Failed to import data: ", 0), 0u) << imported.error();
  EXPECT_NE(imported.error().find(GetParam().message), std::string::npos) << imported.error();
  EXPECT_EQ(store_bytes(target.dir.path()), before);
  // And the store still answers its readers.
  EXPECT_EQ(target.ok("get_all_sessions"), Json::array());
}

// Depth 2 gives "[[]]". Building the text needs no recursion, so even 70000 levels are harmless
// until something parses or copies them.
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Most edits replace the first match in the text, which lies in the first session row, hence "row
// 1" in the messages: rows are counted from 1. The deep array is inserted at index 1, right behind
// the opening brace, so that other keys follow it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImportRefusal,
    ::testing::Values(
        // The value is copied, recursively, when the next key arrives: without
        // the depth limit this overflowed the stack and killed the program.
        HostileFile{"DeepArrayBeforeAnotherKey",
                    [](std::string text) { return text.insert(1, "\"deep\": " + nested_arrays(70000) + ", "); },
                    "the file is not valid JSON (it nests lists or objects more than 256 levels deep)"},
        // nlohmann reports a number beyond a double as out_of_range, which
        // escaped a handler that caught only parse_error.
        HostileFile{"NumberBeyondADouble",
                    [](std::string text) { return replace_first(text, "\"planned_duration_minutes\": 50", "\"planned_duration_minutes\": 1e400"); },
                    "number overflow parsing '1e400'"},
        HostileFile{"TextInAnIntegerColumn",
                    [](std::string text) { return replace_first(text, "\"planned_duration_minutes\": 50", "\"planned_duration_minutes\": \"fifty\""); },
                    "sessions row 1, field \"planned_duration_minutes\": expected a whole number, found \"fifty\""},
        HostileFile{"HugeRealInAnIntegerColumn",
                    [](std::string text) { return replace_first(text, "\"actual_duration_minutes\": 50", "\"actual_duration_minutes\": 1e308"); },
                    "sessions row 1, field \"actual_duration_minutes\": expected a whole number"},
        HostileFile{"ModeAsANumber",
                    [](std::string text) { return replace_first(text, "\"mode\": \"Legend\"", "\"mode\": 42"); },
                    "sessions row 1, field \"mode\": expected text, found 42"},
        HostileFile{"StartThatIsNotADate",
                    [](std::string text) {
                      // The replacement is still text, so it passes a check of the type and has to
                      // be caught by a check of the date's form.
                      return replace_first(text, "\"started_at\": \"2025-03-01T09:00:00.000Z\"", "\"started_at\": \"soon\"");
                    },
                    "sessions row 1, field \"started_at\": expected a date and time such as 2025-03-01T09:00:00.000Z"},
        HostileFile{"NegativeDuration",
                    [](std::string text) { return replace_first(text, "\"actual_duration_minutes\": 50", "\"actual_duration_minutes\": -50"); },
                    "sessions row 1, field \"actual_duration_minutes\": must not be negative"},
        HostileFile{"Truncated", [](std::string text) { return text.substr(0, text.size() / 2); },
                    "the file is not valid JSON ("}),
    [](const auto& info) { return std::string(info.param.name); });

// The figures the history's chart draws go out with the export and come back.
TEST_F(DataArchive, SessionOutcomesTravelThroughExportAndImport) {
  // Only s1 gets an outcome, which leaves s2 to show how a session without one is reported.
  t.exec("INSERT INTO session_outcomes (session_id, final_bandwidth, calibration_score) VALUES ('s1', 58.5, 71)");
  const auto file = t.dir.path() / "export.json";
  ASSERT_TRUE(commands::export_to_file(t.app_state, t.clock, "json", file).has_value());
  const Json document = Json::parse(read_text(file));
  ASSERT_EQ(document["tables"]["session_outcomes"].size(), 1u);

  TestContext other;
  Result imported = commands::import_from_file(other.app_state, file);
  ASSERT_TRUE(imported.has_value()) << imported.error();
  EXPECT_EQ((*imported)["session_outcomes"], 1);
  auto history = commands::read_history(other.app_state);
  ASSERT_TRUE(history.has_value()) << history.error();
  const Json read = Json::parse(*history);
  std::map<std::string, Json> bandwidths;
  // Rows are positional: column 0 is the session id and column 13 the final bandwidth. Keying by
  // id makes the check independent of the row order.
  for (const Json& row : read["sessions"]) bandwidths[row[0].get<std::string>()] = row[13];
  // s2 must still be listed, with null in place of a figure, so a missing outcome neither hides
  // the session nor turns into 0.
  EXPECT_EQ(bandwidths, (std::map<std::string, Json>{{"s1", 58.5}, {"s2", nullptr}}));
}

// An export written before sessions kept their outcomes: the import gives its
// completed sessions what the file itself knows, as the upgrade of a store does.
TEST_F(DataArchive, AnOlderExportGetsTheOutcomesItsBadgesAndCalibrationsKnow) {
  // The badge's metadata carries the bandwidth 61 for s1, and no outcome row is inserted, so this
  // is where the import can find the figure.
  t.exec(
      "INSERT INTO user_badges (id, badge_id, unlocked_at, session_id, metadata) VALUES "
      "('b1', 'first_session', 1740800000001, 's1', '{\"finalBandwidth\":61}')");
  const auto file = t.dir.path() / "export.json";
  ASSERT_TRUE(commands::export_to_file(t.app_state, t.clock, "json", file).has_value());
  Json document = Json::parse(read_text(file));
  // Turns a current export into an older one: lower version numbers and no session_outcomes table
  // at all, which differs from an empty table.
  document["version"] = 1;
  document["schemaVersion"] = 2;
  document["tables"].erase("session_outcomes");
  write_text(file, document.dump());

  TestContext other;
  Result imported = commands::import_from_file(other.app_state, file);
  ASSERT_TRUE(imported.has_value()) << imported.error();
  // The handle keeps the store locked until the test ends, so the rows are read by direct SQL and
  // no command is run after this point.
  auto db = other.app_state.lock();
  auto stmt = (*db)->prepare("SELECT session_id, final_bandwidth FROM session_outcomes");
  ASSERT_TRUE(stmt.has_value());
  std::vector<std::pair<std::string, double>> rows;
  while (stmt->step().value()) rows.emplace_back(stmt->text(0), stmt->real(1));
  // The integer 61 from the badge arrives as the real 61.0. s2 has no row, since it was started
  // but not completed.
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, double>>{{"s1", 61.0}}));
}

}  // namespace
}  // namespace quorvin::testing
