/*
 * Checks how the accessibility permission is worked out per platform and how its settings page is
 * opened. On macOS a direct check runs first, and a second one through System Events runs only
 * when the first does not grant; the parameterized table covers the combinations. On Linux no
 * process runs: X11 needs nothing, and Wayland reports the state of the window monitor passed in.
 * The process runner is a fake that hands out queued results and records commands, so results have
 * to be pushed before the call under test.
 */
#include "permissions/permission_state.h"

#include <gtest/gtest.h>

#include "telemetry/fake_process_runner.h"

namespace quorvin::permissions {
namespace {

using telemetry::ProcessOutput;
using telemetry::testing::FakeProcessRunner;

// Commands are compared argument by argument with what the runner recorded, so a change to the
// script text in the implementation has to be repeated here.
const std::vector<std::string> kDirect = {"osascript", "-l", "JavaScript", "-e",
                                          "ObjC.import('ApplicationServices'); $.AXIsProcessTrusted()"};
const std::vector<std::string> kSystemEvents = {"osascript", "-e",
                                                "tell application \"System Events\" to get name of first process"};

// One row of the macOS table: what the two processes answer and the decision expected from them.
struct DecisionCase {
  std::string name;
  // The error side stands for a process that could not be started; one that ran and failed is a
  // ProcessOutput with a nonzero status.
  tl::expected<ProcessOutput, std::string> direct;
  std::optional<tl::expected<ProcessOutput, std::string>> events;  // nothing: must not run
  bool granted;
};

// Builds the result of a process that ended by itself: the second field, the timeout flag, stays
// false.
ProcessOutput out(int status, std::string stdout_text, std::string stderr_text = "") {
  return ProcessOutput{status, false, std::move(stdout_text), std::move(stderr_text)};
}

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name when a
// case fails, instead of its raw bytes.
void PrintTo(const DecisionCase& c, std::ostream* os) { *os << c.name; }

class MacOSDecision : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(MacOSDecision, CombinesBothChecks) {
  const auto& c = GetParam();
  FakeProcessRunner runner;
  // Results are queued in the order the checks run, the direct one first.
  runner.push(c.direct);
  if (c.events) runner.push(*c.events);
  PermissionState state = get_permission_state("macos", runner);
  auto calls = runner.calls();
  // An assertion, since calls[0] is read next.
  ASSERT_GE(calls.size(), 1u);
  EXPECT_EQ(calls[0], kDirect);
  if (c.events) {
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], kSystemEvents);
  } else {
    // Once the direct check grants, a second process would be a failure.
    EXPECT_EQ(calls.size(), 1u);
  }
  Json json = state;
  EXPECT_EQ(json["platform"], "macos");
  EXPECT_EQ(json["allGranted"], c.granted);
  EXPECT_EQ(json["permissions"][0]["status"], c.granted ? "granted" : "denied");
  if (c.granted) {
    EXPECT_TRUE(json["instructions"].is_null());
  } else {
    EXPECT_EQ(json["instructions"],
              "Quorvin needs Accessibility permission to detect which apps you're using.\n\n"
              "1. Click 'Open Settings' below\n2. Find 'Quorvin' in the list\n3. Toggle it ON\n"
              "4. You may need to restart the app");
  }
}

// Denial needs both checks: the direct one must say false or 0, and System Events must fail with
// an error that speaks of missing permission. So "0" followed by "error -1002" is denied, while
// "false" followed by "connection invalid" is granted. Unclear output, a failed start and a
// timeout also count as granted. DirectTrue shows that padding around the text and a nonzero exit
// status do not matter.
INSTANTIATE_TEST_SUITE_P(
    Table, MacOSDecision,
    ::testing::Values(
        DecisionCase{"DirectOne", out(0, "1\n"), std::nullopt, true},
        DecisionCase{"DirectTrue", out(1, " true "), std::nullopt, true},
        DecisionCase{"BothDenied", out(0, "false"), out(1, "", "execution error: Not allowed assistive access."), false},
        DecisionCase{"DeniedBy1002", out(0, "0"), out(1, "", "error -1002"), false},
        DecisionCase{"DeniedButEventsSucceed", out(0, "false"), out(0, "Finder"), true},
        DecisionCase{"DeniedAndOtherFailure", out(0, "false"), out(1, "", "connection invalid"), true},
        DecisionCase{"UnknownOutputAndDenied", out(0, "maybe"), out(1, "", "not allowed"), true},
        DecisionCase{"DirectCannotStart", tl::unexpected<std::string>("No such file"),
                     out(1, "", "not allowed"), true},
        DecisionCase{"EventsTimedOut", out(0, "false"), ProcessOutput{-1, true, "", ""}, true}),
    [](const auto& info) { return info.param.name; });

// Compares the dumped text, not a tree, because the key order and the mix of allGranted with
// permission_type are part of what is checked.
TEST(PermissionState, DetailKeepsSnakeCaseKeysInOrder) {
  FakeProcessRunner runner;
  runner.push(out(0, "true"));
  Json json = get_permission_state("macos", runner);
  EXPECT_EQ(json.dump(),
            R"({"platform":"macos","allGranted":true,"permissions":[{"permission_type":"accessibility",)"
            R"("status":"granted","required":true,"description":"Required to detect which app you're currently using"}],)"
            R"("instructions":null})");
}

TEST(PermissionState, LinuxX11NeedsNothing) {
  FakeProcessRunner runner;
  Json json = get_permission_state("linux-x11", runner);
  EXPECT_EQ(json["platform"], "linux-x11");
  EXPECT_EQ(json["allGranted"], true);
  EXPECT_EQ(json["permissions"][0]["status"], "not_required");
  EXPECT_TRUE(json["instructions"].is_null());
  EXPECT_TRUE(runner.calls().empty());
}

TEST(PermissionState, WaylandAnswersTheMonitorsStatus) {
  using State = telemetry::MonitorStatus::State;
  // One monitor status with the answer expected from it; a null instructions or step_action means
  // that JSON field must be null.
  struct Case {
    const char* what;
    std::optional<telemetry::MonitorStatus> monitor;
    bool granted;
    Json instructions;
    Json step_action;
  };
  const std::vector<Case> cases = {
      {"a ready backend needs nothing", telemetry::MonitorStatus{"wlroots", State::ready, "", {}, {}}, true, nullptr,
       nullptr},
      {"a step to take",
       telemetry::MonitorStatus{"gnome", State::needs_step, "Quorvin's GNOME Shell extension is not running.",
                                std::string("install_gnome_extension"), std::string("Install the GNOME extension")},
       false, "Quorvin's GNOME Shell extension is not running.", "install_gnome_extension"},
      {"nothing to watch with",
       telemetry::MonitorStatus{"none", State::unavailable, "The Wayland compositor, weston, does not offer it.", {}, {}},
       false, "The Wayland compositor, weston, does not offer it.", nullptr},
  };
  for (const auto& c : cases) {
    // Adds the row's description to any failure inside the loop, where the line number alone would
    // not tell the rows apart.
    SCOPED_TRACE(c.what);
    FakeProcessRunner runner;
    Json json = get_permission_state("linux-wayland", runner, c.monitor);
    EXPECT_EQ(json["platform"], "linux-wayland");
    EXPECT_EQ(json["allGranted"], c.granted);
    // A ready monitor yields not_required, unlike the granted of macOS; both other states yield
    // denied.
    EXPECT_EQ(json["permissions"][0]["status"], c.granted ? "not_required" : "denied");
    EXPECT_EQ(json["instructions"], c.instructions);
    // The record keeps its keys in order, the monitor's last.
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"platform", "allGranted", "permissions", "instructions", "monitor"}));
    // The monitor's optional action text appears as stepAction, and as null when it is absent.
    EXPECT_EQ(json["monitor"]["backend"], c.monitor->backend);
    EXPECT_EQ(json["monitor"]["state"], telemetry::state_name(c.monitor->state));
    EXPECT_EQ(json["monitor"]["stepAction"], c.step_action);
    // No old advice to log out into X11 on a desktop that is supported.
    EXPECT_EQ(json.dump().find("needs an X11 session"), std::string::npos);
    EXPECT_TRUE(runner.calls().empty());
  }
}

TEST(OpenSettings, StartsOpenWithoutWaiting) {
  FakeProcessRunner runner;
  // The launch is recorded in detached() and not in calls(), which is how the test tells a process
  // started and left alone from one that was waited for.
  EXPECT_TRUE(open_accessibility_settings("macos", runner));
  EXPECT_EQ(runner.detached(),
            (std::vector<std::vector<std::string>>{
                {"open", "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"}}));
  EXPECT_TRUE(runner.calls().empty());
  runner.fail_spawns("No such file or directory");
  // The runner's message is kept and prefixed, so the caller sees both what was attempted and why
  // it failed.
  EXPECT_EQ(open_accessibility_settings("macos", runner).error(),
            "Failed to open System Preferences: No such file or directory");
  // linux-x11 reports success even after the spawn failure set up above.
  EXPECT_TRUE(open_accessibility_settings("linux-x11", runner));
}

}  // namespace
}  // namespace quorvin::permissions
