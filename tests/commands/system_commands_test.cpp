#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "commands/commands.h"
#include "testing/test_support.h"

namespace quorvin::commands {
namespace {

using testing::TestContext;

TEST(SystemCommands, GenerateUuidIsRandomLowerCaseVersion4) {
  TestContext t;
  register_system_commands(t.registry, t.context);
  const std::regex v4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    std::string id = t.ok("generate_uuid").get<std::string>();
    EXPECT_TRUE(std::regex_match(id, v4)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST(SystemCommands, WorkdayDateFollowsTheClock) {
  TestContext t;
  register_system_commands(t.registry, t.context);
  t.set_local_time("2025-03-02T04:59:59", 60);
  EXPECT_EQ(t.ok("get_workday_date"), "2025-03-01");
  t.set_local_time("2025-03-02T05:00:00", 60);
  EXPECT_EQ(t.ok("get_workday_date"), "2025-03-02");
}

TEST(SystemCommands, PlatformIsTheHostsPlatformText) {
  TestContext t;
  t.context.platform = "linux-wayland";
  register_system_commands(t.registry, t.context);
  EXPECT_EQ(t.ok("get_current_platform"), "linux-wayland");
}

}  // namespace
}  // namespace quorvin::commands
