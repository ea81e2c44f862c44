/*
 * Checks the macOS monitor without running any macOS tool: the workspace answer is fixed, the
 * clock is manual, and the outputs of osascript and ioreg are scripted in a fake process runner. A
 * sample takes name and bundle from the workspace, then asks a script for the window title, while
 * idle time is parsed from ioreg text. The tests queue a process result first, call the monitor,
 * then compare the value or error and, in places, the exact command line.
 */
#include "telemetry/platform/macos_monitor.h"

#include <gtest/gtest.h>

#include "telemetry/fake_process_runner.h"

namespace quorvin::telemetry {
namespace {

class FixedWorkspace final : public WorkspaceQuery {
 public:
  explicit FixedWorkspace(tl::expected<WorkspaceApp, std::string> answer) : answer_(std::move(answer)) {}
  tl::expected<WorkspaceApp, std::string> frontmost_application() override { return answer_; }

 private:
  tl::expected<WorkspaceApp, std::string> answer_;
};

// Members are initialised in declaration order, so runner and clock must stay above monitor, which
// is built from the shared runner and the clock's address.
struct Probe {
  explicit Probe(tl::expected<WorkspaceApp, std::string> front)
      : runner(std::make_shared<testing::FakeProcessRunner>()),
        clock(1'700'000'000'000),
        monitor(runner, std::make_shared<FixedWorkspace>(std::move(front)), &clock) {}
  std::shared_ptr<testing::FakeProcessRunner> runner;
  ManualClock clock;
  MacOSMonitor monitor;
};

TEST(MacOSMonitor, SamplesNameBundleAndTrimmedTitle) {
  Probe p(WorkspaceApp{"Safari", "com.apple.Safari"});
  p.runner->push_ok("  Apple — Start Page \n");
  auto app = p.monitor.get_frontmost_app();
  ASSERT_TRUE(app);
  // The last field is the manual clock's time, which shows that the sample is stamped from the
  // injected clock.
  EXPECT_EQ(*app, (ActiveAppInfo{"Safari", "com.apple.Safari", "Apple — Start Page", 1'700'000'000'000}));
  EXPECT_EQ(p.runner->calls()[0], (std::vector<std::string>{"osascript", "-e", window_title_script("Safari")}));
}

TEST(MacOSMonitor, TitleScriptIsExactAndEscapesTheName) {
  EXPECT_EQ(window_title_script("Notes"),
            "\n        tell application \"System Events\"\n"
            "            tell process \"Notes\"\n"
            "                if exists (window 1) then\n"
            "                    return name of window 1\n"
            "                else\n"
            "                    return \"\"\n"
            "                end if\n"
            "            end tell\n"
            "        end tell\n        ");
  std::string script = window_title_script("My \"Best\" App\\");
  EXPECT_NE(script.find("tell process \"My \\\"Best\\\" App\\\\\"\n"), std::string::npos);
}

TEST(MacOSMonitor, MissingNameAndTitleCases) {
  struct Case {
    std::string name;
    tl::expected<ProcessOutput, std::string> title_run;
    std::optional<std::string> expected_title;
  };
  std::vector<Case> cases = {
      {"empty output", ProcessOutput{0, false, "", ""}, std::nullopt},
      {"only white space", ProcessOutput{0, false, " \t\n", ""}, std::nullopt},
      {"script failed", ProcessOutput{1, false, "Title", "not allowed"}, std::nullopt},
      {"timed out", ProcessOutput{-1, true, "", ""}, std::nullopt},
      {"cannot start", tl::unexpected<std::string>("No such file"), std::nullopt},
  };
  // A missing title never fails the sample: whether the script prints nothing, exits with 1, times
  // out or cannot start, the app still comes back. The failed row prints "Title" and it is
  // dropped, so output counts only after success. With no workspace name, app_name falls back to
  // "Unknown".
  for (const auto& c : cases) {
    Probe p(WorkspaceApp{std::nullopt, std::nullopt});
    p.runner->push(c.title_run);
    auto app = p.monitor.get_frontmost_app();
    ASSERT_TRUE(app) << c.name;
    EXPECT_EQ(app->app_name, "Unknown") << c.name;
    EXPECT_EQ(app->bundle_id, std::nullopt) << c.name;
    EXPECT_EQ(app->window_title, c.expected_title) << c.name;
  }
}

TEST(MacOSMonitor, WorkspaceErrorsPassThrough) {
  Probe p(tl::unexpected<std::string>("Failed to get frontmost application"));
  auto app = p.monitor.get_frontmost_app();
  ASSERT_FALSE(app);
  EXPECT_EQ(app.error(), "Failed to get frontmost application");
  // Without a front application there is no process to ask about, so no script is run.
  EXPECT_TRUE(p.runner->calls().empty());
  MacOSMonitor bare(p.runner, nullptr);
  EXPECT_EQ(bare.get_frontmost_app().error(), "Failed to get NSWorkspace");
  EXPECT_EQ(bare.platform_name(), "macos");
}

TEST(MacOSMonitor, IdleSecondsFromIoreg) {
  Probe p(WorkspaceApp{});
  // The value is in nanoseconds and is cut to whole seconds: 1500000000 gives 1. The first line
  // that qualifies wins over the later 9000000000, and the carriage return before the line end
  // does no harm.
  p.runner->push_ok("+-o IOHIDSystem\n    |   \"HIDIdleTime\" = 1500000000\r\n    |   \"HIDIdleTime\" = 9000000000\n");
  auto idle = p.monitor.get_idle_time_seconds();
  ASSERT_TRUE(idle);
  EXPECT_EQ(*idle, 1u);
  EXPECT_EQ(p.runner->calls()[0], (std::vector<std::string>{"ioreg", "-c", "IOHIDSystem", "-d", "4"}));
  p.runner->push_exit(1, "");
  EXPECT_EQ(p.monitor.get_idle_time_seconds().error(), "ioreg command failed");
  p.runner->push_cannot_start("No such file or directory");
  EXPECT_EQ(p.monitor.get_idle_time_seconds().error(), "Failed to run ioreg: No such file or directory");
}

TEST(ParseHidIdle, SkipsLinesThatDoNotQualify) {
  struct Case {
    std::string output;
    std::uint64_t seconds;
  };
  // A line that cannot be read is passed over and the search goes on; 0 is the answer when none
  // qualifies. So -5 is skipped and +2999999999 gives 2, and a last line without a newline still
  // counts. The final row is the largest 64-bit value, which must not overflow.
  std::vector<Case> cases = {
      {"", 0},
      {"no idle here\n", 0},
      {"\"HIDIdleTime\" 5000000000\n\"HIDIdleTime\" = 3000000000\n", 3},  // no '=' is skipped
      {"\"HIDIdleTime\" = -5\n\"HIDIdleTime\" = +2999999999\n", 2},
      {"\"HIDIdleTime\" = 99999999999999999999999\n\"HIDIdleTime\" = 4000000000", 4},  // too big for 64 bits
      {"\"HIDIdleTime\" = 12abc\n", 0},
      {"\"HIDIdleTime\" = 18446744073709551615\n", 18446744073},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_hid_idle_seconds(c.output), c.seconds) << c.output;
}

}  // namespace
}  // namespace quorvin::telemetry
