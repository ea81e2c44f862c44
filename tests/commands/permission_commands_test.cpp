#include <gtest/gtest.h>

#include "commands/commands.h"
#include "telemetry/fake_process_runner.h"
#include "testing/test_support.h"

namespace quorvin::commands {
namespace {

struct PermissionCommands : ::testing::Test {
  void SetUp() override {
    t.context.processes = runner;
    t.context.platform = "macos";
    register_permission_commands(t.registry, t.context);
  }
  std::shared_ptr<telemetry::testing::FakeProcessRunner> runner =
      std::make_shared<telemetry::testing::FakeProcessRunner>();
  testing::TestContext t;
};

TEST_F(PermissionCommands, CheckAndFlag) {
  runner->push(telemetry::ProcessOutput{0, false, "false", ""});
  runner->push(telemetry::ProcessOutput{1, false, "", "Not authorised to send Apple events"});
  // "authorised" is no permission marker: inconclusive, so granted.
  EXPECT_EQ(t.ok("check_permissions")["allGranted"], true);
  runner->push(telemetry::ProcessOutput{0, false, "false", ""});
  runner->push(telemetry::ProcessOutput{1, false, "", "osascript is not allowed assistive access"});
  EXPECT_EQ(t.ok("are_all_permissions_granted"), false);
}

TEST_F(PermissionCommands, RequestPermission) {
  EXPECT_EQ(t.ok("request_permission", {{"permissionType", "accessibility"}}), Json(nullptr));
  EXPECT_EQ(runner->detached().size(), 1u);
  EXPECT_EQ(t.error("request_permission", {{"permissionType", "Accessibility"}}),
            "Unknown permission type: Accessibility");
  EXPECT_EQ(runner->detached().size(), 1u);
  runner->fail_spawns("Exec format error");
  EXPECT_EQ(t.error("open_system_permissions"), "Failed to open System Preferences: Exec format error");
  EXPECT_EQ(t.error("request_permission", {{"permissionType", "accessibility"}}),
            "Failed to open System Preferences: Exec format error");
}

}  // namespace
}  // namespace quorvin::commands
