#include "telemetry/app_control.h"
#include "telemetry/applescript.h"

#include <gtest/gtest.h>

#include "telemetry/fake_process_runner.h"

namespace quorvin::telemetry {
namespace {

std::vector<std::string> osascript(const std::string& script) { return {"osascript", "-e", script}; }

TEST(MacOSAppControl, FocusRunsTheActivateScript) {
  auto runner = std::make_shared<testing::FakeProcessRunner>();
  MacOSAppControl control(runner);
  EXPECT_EQ(control.focus_app("Visual Studio Code"), Result(true));
  EXPECT_EQ(runner->calls(), (std::vector<std::vector<std::string>>{
                                 osascript("tell application \"Visual Studio Code\" to activate")}));
}

TEST(MacOSAppControl, FocusFallsBackToOpenWithTheRawName) {
  auto runner = std::make_shared<testing::FakeProcessRunner>();
  MacOSAppControl control(runner);
  runner->push_exit(1, "execution error: Can't get application");
  runner->push_exit(0, "");
  std::string name = "Evil\" to quit\ntell application \"Finder\\";
  EXPECT_EQ(control.focus_app(name), Result(true));
  auto calls = runner->calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0][2], "tell application \"Evil\\\" to quit\\ntell application \\\"Finder\\\\\" to activate");
  EXPECT_EQ(calls[1], (std::vector<std::string>{"open", "-a", name}));
}

// Whatever a name holds, the literal it lands in stays one literal on one line.
TEST(EscapeAppleScript, KeepsEveryNameInsideOneLiteralOnOneLine) {
  struct Case {
    std::string name;
    std::string literal;
  };
  const Case cases[] = {
      {"Visual Studio Code", "Visual Studio Code"},
      {"Sla\"ck", "Sla\\\"ck"},
      {"back\\slash\\", "back\\\\slash\\\\"},
      {"two\nlines", "two\\nlines"},
      {"cr\r\nlf", "cr\\r\\nlf"},
      {"tab\there", "tab\\there"},
      {"\\\"", "\\\\\\\""},
      {"Caf\xc3\xa9 \xe2\x80\x94 \xff", "Caf\xc3\xa9 \xe2\x80\x94 \xff"},  // UTF-8 and a stray byte pass through
  };
  for (const Case& c : cases) {
    const std::string out = escape_applescript(c.name);
    EXPECT_EQ(out, c.literal) << c.name;
    EXPECT_EQ(out.find_first_of("\n\r\t"), std::string::npos) << c.name;
  }
}

TEST(MacOSAppControl, FocusResultsAndErrors) {
  auto runner = std::make_shared<testing::FakeProcessRunner>();
  MacOSAppControl control(runner);
  runner->push_exit(1, "unknown");
  runner->push_exit(1, "Unable to find application");
  EXPECT_EQ(control.focus_app("Nope"), Result(false));
  runner->push_timeout();  // a hung script counts as failed
  runner->push_exit(1, "");
  EXPECT_EQ(control.focus_app("Nope"), Result(false));
  runner->push_cannot_start("No such file or directory");
  EXPECT_EQ(control.focus_app("X").error(), "Failed to execute osascript: No such file or directory");
  runner->push_exit(1, "");
  runner->push_cannot_start("Permission denied");
  EXPECT_EQ(control.focus_app("X").error(), "Failed to execute open: Permission denied");
}

TEST(MacOSAppControl, MinimizeScriptIsExact) {
  auto runner = std::make_shared<testing::FakeProcessRunner>();
  MacOSAppControl control(runner);
  EXPECT_EQ(control.minimize_app("Sla\"ck"), Result(true));
  EXPECT_EQ(runner->calls()[0],
            osascript("tell application \"System Events\"\n"
                      "                tell process \"Sla\\\"ck\"\n"
                      "                    try\n"
                      "                        set visible to false\n"
                      "                    end try\n"
                      "                end tell\n"
                      "            end tell"));
  runner->push_exit(1, "denied");
  EXPECT_EQ(control.minimize_app("Slack"), Result(false));
  runner->push_cannot_start("boom");
  EXPECT_EQ(control.minimize_app("Slack").error(), "Failed to execute osascript: boom");
}

std::string chromium_family(const std::string& app, const std::string& close) {
  return "tell application \"" + app +
         "\"\n"
         "                if (count of windows) > 0 then\n"
         "                    tell front window\n"
         "                        if (count of tabs) > 1 then\n"
         "                            " +
         close +
         "\n"
         "                        else\n"
         "                            close\n"
         "                        end if\n"
         "                    end tell\n"
         "                end if\n"
         "            end tell";
}

TEST(CloseTabScript, PicksTheFirstMatchingRow) {
  const std::string arc =
      "tell application \"Arc\"\n"
      "                if (count of windows) > 0 then\n"
      "                    tell front window\n"
      "                        close active tab\n"
      "                    end tell\n"
      "                end if\n"
      "            end tell";
  const std::string firefox =
      "tell application \"System Events\"\n"
      "                tell process \"Firefox\"\n"
      "                    keystroke \"w\" using command down\n"
      "                end tell\n"
      "            end tell";
  struct Case {
    std::string name;
    std::string script;
  };
  std::vector<Case> cases = {
      {"Chrome", chromium_family("Google Chrome", "close active tab")},
      {"Google Chrome", chromium_family("Google Chrome", "close active tab")},
      {"chrome", chromium_family("Google Chrome", "close active tab")},
      {"Safari", chromium_family("Safari", "close current tab")},
      {"Firefox Nightly", firefox},
      {"Arc", arc},
      {"Search", arc},
      {"Brave Browser", chromium_family("Brave Browser", "close active tab")},
      {"Microsoft Edge", chromium_family("Microsoft Edge", "close active tab")},
      {"Vivaldi \"X\"",
       "tell application \"System Events\"\n"
       "                    tell process \"Vivaldi \\\"X\\\"\"\n"
       "                        keystroke \"w\" using command down\n"
       "                    end tell\n"
       "                end tell"},
  };
  for (const auto& c : cases) EXPECT_EQ(close_tab_script(c.name), c.script) << c.name;
}

TEST(MacOSAppControl, CloseTabResults) {
  auto runner = std::make_shared<testing::FakeProcessRunner>();
  MacOSAppControl control(runner);
  EXPECT_EQ(control.close_browser_tab("Chrome"), Result(true));
  EXPECT_EQ(runner->calls()[0], osascript(close_tab_script("Chrome")));
  runner->push_exit(1, "not running");
  EXPECT_EQ(control.close_browser_tab("Chrome"), Result(false));
  runner->push_cannot_start("gone");
  EXPECT_EQ(control.close_browser_tab("Chrome").error(), "Failed to execute osascript: gone");
}

TEST(UnavailableAppControl, NothingMatches) {
  UnavailableAppControl control;
  EXPECT_EQ(control.focus_app("Slack"), Result(false));
  EXPECT_EQ(control.minimize_app("Slack"), Result(false));
  EXPECT_EQ(control.close_browser_tab("Chrome"), Result(false));
}

// A backend's control that records what it was asked.
class RecordingControl final : public AppControl {
 public:
  Result focus_app(const std::string& app_name) override {
    asked.push_back("focus " + app_name);
    return true;
  }
  Result minimize_app(const std::string& app_name) override {
    asked.push_back("minimize " + app_name);
    return true;
  }
  Result close_browser_tab(const std::string& browser_name) override {
    asked.push_back("close " + browser_name);
    return true;
  }
  Result activate_browser_tab(const std::string& browser_name, const std::string& domain) override {
    asked.push_back("activate " + browser_name + " " + domain);
    return true;
  }
  std::vector<std::string> asked;
};

TEST(RecheckingAppControl, FindsTheBackendThatAppearsLaterAtMostOnceAMinute) {
  using namespace std::chrono_literals;
  std::chrono::steady_clock::time_point now{};
  auto backend = std::make_shared<RecordingControl>();
  bool offered = false;
  int tries = 0;
  RecheckingAppControl control(
      [&]() -> std::shared_ptr<AppControl> {
        ++tries;
        return offered ? backend : nullptr;
      },
      [&] { return now; });
  EXPECT_EQ(tries, 1);
  // Nothing to drive yet: false, as where no desktop can be driven.
  EXPECT_EQ(control.focus_app("Slack"), Result(false));
  offered = true;
  now += 30s;
  EXPECT_EQ(control.minimize_app("Slack"), Result(false));
  EXPECT_EQ(tries, 1) << "not asked again within the minute";
  now += 30s;
  EXPECT_EQ(control.focus_app("Slack"), Result(true));
  EXPECT_EQ(control.close_browser_tab("Firefox"), Result(true));
  EXPECT_EQ(control.activate_browser_tab("Firefox", "docs.example"), Result(true));
  EXPECT_EQ(tries, 2);
  EXPECT_EQ(backend->asked,
            (std::vector<std::string>{"focus Slack", "close Firefox", "activate Firefox docs.example"}));
  // Found once, kept: no more choosing.
  now += 10min;
  (void)control.minimize_app("Slack");
  EXPECT_EQ(tries, 2);
}

}  // namespace
}  // namespace quorvin::telemetry
