#include <gtest/gtest.h>

#include "commands/commands.h"
#include "telemetry/fake_process_runner.h"
#include "telemetry/platform/platform_monitor.h"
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

// A Wayland probe whose backend becomes ready once the user took the step
// and the check asked again.
class SteppedMonitor final : public telemetry::PlatformMonitor {
 public:
  tl::expected<telemetry::ActiveAppInfo, std::string> get_frontmost_app() override {
    return tl::unexpected<std::string>("not yet");
  }
  tl::expected<std::uint64_t, std::string> get_idle_time_seconds() override { return 0; }
  std::string platform_name() const override { return "linux-wayland"; }
  bool is_browser(const std::optional<std::string>&) const override { return false; }
  std::optional<telemetry::BrowserTabInfo> get_browser_tab(const std::optional<std::string>&) override {
    return std::nullopt;
  }
  telemetry::MonitorStatus status() const override {
    if (ready_) return {"gnome", telemetry::MonitorStatus::State::ready, "", {}, {}};
    return {"gnome", telemetry::MonitorStatus::State::needs_step, "Quorvin's GNOME Shell extension is not running.",
            std::string("install_gnome_extension"), std::string("Install the GNOME extension")};
  }
  void recheck() override {
    ++rechecks;
    if (step_taken) ready_ = true;
  }
  bool step_taken = false;
  int rechecks = 0;

 private:
  bool ready_ = false;
};

TEST(PermissionCommandsOnWayland, ACheckAsksTheMonitorAgainAndReportsItsStep) {
  testing::TestContext t;
  auto monitor = std::make_shared<SteppedMonitor>();
  t.context.processes = std::make_shared<telemetry::testing::FakeProcessRunner>();
  t.context.platform = "linux-wayland";
  t.context.monitor = monitor;
  register_permission_commands(t.registry, t.context);

  Json state = t.ok("check_permissions");
  EXPECT_EQ(state["allGranted"], false);
  EXPECT_EQ(state["instructions"], "Quorvin's GNOME Shell extension is not running.");
  EXPECT_EQ(state["monitor"]["stepAction"], "install_gnome_extension");
  EXPECT_EQ(state["monitor"]["stepLabel"], "Install the GNOME extension");
  EXPECT_EQ(t.ok("get_monitor_status")["backend"], "gnome");
  EXPECT_EQ(monitor->rechecks, 2);

  monitor->step_taken = true;
  EXPECT_EQ(t.ok("are_all_permissions_granted"), true);
  state = t.ok("check_permissions");
  EXPECT_EQ(state["allGranted"], true);
  EXPECT_TRUE(state["instructions"].is_null());
  EXPECT_EQ(state["monitor"]["state"], "ready");
  EXPECT_EQ(t.ok("get_monitor_status")["state"], "ready");
}

}  // namespace
}  // namespace quorvin::commands
