#include "commands/data_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "commands/commands.h"
#include "commands/data_fixtures.h"
#include "testing/test_support.h"

namespace quorvin::testing {
namespace {

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class DataArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    commands::register_data_commands(t.registry, t.context);
    t.ok("save_session", {{"session", full_session("s1")}});
    t.ok("save_session", {{"session", started_session("s2", "2025-03-02T08:00:00.000Z")}});
  }

  TestContext t;
};

TEST_F(DataArchive, ExportsJsonToAFileThatImportsIntoAnotherStore) {
  const auto file = t.dir.path() / "quorvin export.json";
  Result answer = commands::export_to_file(t.app_state, t.clock, "json", file);
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ((*answer)["path"], file.string());
  EXPECT_EQ((*answer)["format"], "json");
  EXPECT_EQ((*answer)["sessions"], 2);
  EXPECT_EQ((*answer)["bytes"], std::filesystem::file_size(file));
  // Only its owner may read a file holding the whole history.
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.dir.path()), {}), 2);  // the database and the export

  TestContext other;
  Result imported = commands::import_from_file(other.app_state, file);
  ASSERT_TRUE(imported.has_value()) << imported.error();
  EXPECT_EQ((*imported)["sessions"], 2);
  commands::register_data_commands(other.registry, other.context);
  EXPECT_EQ(other.ok("get_all_sessions"), t.ok("get_all_sessions"));
}

TEST_F(DataArchive, ExportsTheSessionsAsCsvOverAnExistingFile) {
  const auto file = t.dir.path() / "sessions.csv";
  write_text(file, "old content that is much longer than nothing");
  Result answer = commands::export_to_file(t.app_state, t.clock, "csv", file);
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ((*answer)["sessions"], 2);
  const std::string text = read_text(file);
  EXPECT_EQ(text.rfind("id,started_at,", 0), 0u);
  EXPECT_NE(text.find("\r\ns1,2025-03-01T09:00:00.000Z,"), std::string::npos);
}

TEST_F(DataArchive, FailuresNameWhatWentWrong) {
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
  EXPECT_EQ(absent.error().rfind("Failed to import data: cannot read ", 0), 0u) << absent.error();

  const auto garbage = t.dir.path() / "garbage.json";
  write_text(garbage, "{\"format\": \"quorvin-export\", ");
  Result malformed = commands::import_from_file(empty.app_state, garbage);
  ASSERT_FALSE(malformed.has_value());
  EXPECT_EQ(malformed.error().rfind("Failed to import data: the file is not valid JSON (", 0), 0u) << malformed.error();

  t.poison();
  Result poisoned = commands::export_to_file(t.app_state, t.clock, "json", t.dir.path() / "p.json");
  ASSERT_FALSE(poisoned.has_value());
  EXPECT_EQ(poisoned.error(), "poisoned lock: another task failed inside");
  EXPECT_FALSE(std::filesystem::exists(t.dir.path() / "p.json"));
}

TEST(HistoryRequest, ReadsTheDayFromWhichSessionsComeInDetail) {
  using Since = std::optional<std::string>;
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
  for (const char* text : {R"({"detailSince": 20250301})", R"({"detailSince": "2025-3-1"})",
                           R"({"detailSince": "2025-03-01' OR 1=1"})", R"({"detailSince": ""})"}) {
    auto read = commands::history_detail_since(Json::parse(text));
    ASSERT_FALSE(read.has_value()) << text;
    EXPECT_EQ(read.error(), "history: \"detailSince\" must be a date (YYYY-MM-DD)");
  }
}

TEST_F(DataArchive, HistoryAnswersEverythingThePanelReads) {
  auto text = commands::read_history(t.app_state);
  ASSERT_TRUE(text.has_value()) << text.error();
  const Json history = Json::parse(*text);
  ASSERT_EQ(history["sessions"].size(), 2u);
  EXPECT_EQ(history["sessions"][0][0], "s2");
  EXPECT_TRUE(history["sessions"][0].is_array());
  EXPECT_TRUE(history["calibrations"].is_array());

  t.poison();
  auto poisoned = commands::read_history(t.app_state);
  ASSERT_FALSE(poisoned.has_value());
  EXPECT_EQ(poisoned.error(), "poisoned lock: another task failed inside");
}

}  // namespace
}  // namespace quorvin::testing
