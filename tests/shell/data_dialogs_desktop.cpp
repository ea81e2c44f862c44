// The shell's import, export and history handlers with the real core behind
// them: what the page is answered when the file the user picked is hostile,
// and when anything below the handler throws. GTK calls these handlers
// through C frames, where an escaping exception ends the program.
#include <gtest/gtest.h>
#include <glib.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "commands/commands.h"
#include "commands/data_archive.h"
#include "shell/data_dialogs.h"
#include "testing/test_support.h"

namespace quorvin::shell {
namespace {

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The operations as the program wires them (src/main/main.cpp).
DataOperations core_operations(testing::TestContext& t) {
  AppState* state = &t.app_state;
  const Clock* clock = &t.clock;
  return DataOperations{
      [state](const Json& request) -> tl::expected<std::string, std::string> {
        auto since = commands::history_detail_since(request);
        if (!since) return tl::unexpected<std::string>(since.error());
        return commands::read_history(*state, *since);
      },
      [state, clock](const std::string& format, const std::string& path) {
        return commands::export_to_file(*state, *clock, format, path);
      },
      [state](const std::string& path) { return commands::import_from_file(*state, path); }};
}

TEST(ShellImport, AHostileFileIsAnsweredAsAnErrorAndChangesNothing) {
  testing::TestContext t;
  commands::register_data_commands(t.registry, t.context);
  const DataOperations operations = core_operations(t);
  const std::string deep = "{\"a\": " + std::string(70000, '[') + std::string(70000, ']') + ", \"b\": 1}";
  const std::pair<const char*, std::string> files[] = {
      {"deep.json", deep},
      {"huge.json", R"({"format": "quorvin-export", "version": 1, "exportedAt": 1e400, "tables": {}})"},
      {"fifty.json",
       R"({"format": "quorvin-export", "version": 2, "tables": {"sessions": [{"id": "s", "started_at": "2025-03-01T09:00:00.000Z",
           "planned_duration_minutes": "fifty", "mode": "Flow"}]}})"},
  };
  const auto db_file = t.dir.path() / "quorvin.db";
  for (const auto& [name, text] : files) {
    SCOPED_TRACE(name);
    const auto path = t.dir.path() / name;
    std::ofstream(path, std::ios::binary) << text;
    const std::string before = file_bytes(db_file);
    const Json reply = Json::parse(import_file_reply(operations, path.string()));
    ASSERT_TRUE(reply.contains("error")) << reply.dump();
    EXPECT_EQ(reply["error"].get<std::string>().rfind("Failed to import data: ", 0), 0u) << reply.dump();
    EXPECT_EQ(file_bytes(db_file), before);
  }
  EXPECT_EQ(t.ok("get_all_sessions"), Json::array());
}

TEST(ShellImport, AThrowBelowTheDialogHandlersIsAnsweredAsAnError) {
  const DataOperations throwing{
      [](const Json&) -> tl::expected<std::string, std::string> { throw std::runtime_error("history broke"); },
      [](const std::string&, const std::string&) -> Result { throw std::bad_alloc(); },
      // What the import's parse used to let escape for a number beyond a double.
      [](const std::string&) -> Result { throw std::out_of_range("number overflow parsing '1e400'"); }};
  EXPECT_EQ(Json::parse(import_file_reply(throwing, "/x.json")),
            Json::parse(R"({"error": "Failed to import data: number overflow parsing '1e400'"})"));
  const Json exported = Json::parse(export_file_reply(throwing, "json", "/x.json"));
  ASSERT_TRUE(exported.contains("error")) << exported.dump();
  EXPECT_EQ(exported["error"].get<std::string>().rfind("Failed to export data: ", 0), 0u);

  // The history is read on a worker thread and answered on the main loop.
  std::optional<std::string> answer;
  run_data_operation(Json{{"op", "history"}}, nullptr, &throwing, [&](const std::string& wire) { answer = wire; });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!answer && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(Json::parse(*answer), Json::parse(R"({"error": "Failed to read history: history broke"})"));
}

}  // namespace
}  // namespace quorvin::shell
