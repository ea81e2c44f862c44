// The monitor on a real X display with browser companions: a change of the
// active window or a tab report is sampled at once, a report counts for the
// window whose process is the companion's browser, and a close request goes
// to that browser's companion. Run through scripts/with-xvfb.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <sstream>

#include "telemetry/companion/companion_hub.h"
#include "telemetry/desktop/desktop_support.h"
#include "telemetry/desktop_fixture.h"
#include "telemetry/platform/factory.h"
#include "telemetry/platform/x11_app_control.h"
#include "telemetry/platform/x11_monitor.h"
#include "telemetry/telemetry_monitor.h"
#include "testing/test_support.h"

namespace quorvin::telemetry::desktop {
namespace {

using telemetry::testing::app_entry;
using telemetry::testing::write_entry;
using Clock = std::chrono::steady_clock;

// Keeps each event with the moment it arrived; tests wait on an event, not
// on time.
class TimedSink final : public EventSink {
 public:
  // Stores one string per event: the name, then the app name and the tab's domain where the
  // payload has them, as in "telemetry:tab-switch Qv Chromium youtube.com". The lock is needed
  // because the monitor can emit while the test is reading.
  void emit(const std::string& name, const Json& payload) override {
    // Left out because the tests compare names() with exact lists, which hold only the specific
    // events.
    if (name == "telemetry:event") return;
    std::lock_guard<std::mutex> lock(mutex_);
    std::string what = name;
    if (payload["appInfo"].is_object()) what += " " + payload["appInfo"]["appName"].get<std::string>();
    if (payload["browserTab"].is_object()) what += " " + payload["browserTab"]["domain"].get<std::string>();
    events_.push_back({what, Clock::now()});
    changed_.notify_all();
  }
  // When `what` arrived (waiting up to 10 s for it).
  std::optional<Clock::time_point> wait_for(const std::string& what) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::optional<Clock::time_point> at;
    // The predicate scans the whole list before sleeping and after each wake, so an event that
    // came before the call counts too. If the same text was stored more than once, the latest time
    // wins. On timeout the optional stays empty.
    changed_.wait_for(lock, std::chrono::seconds(10), [&] {
      for (const auto& [name, time] : events_) {
        if (name == what) at = time;
      }
      return at.has_value();
    });
    return at;
  }
  std::vector<std::string> names() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [name, time] : events_) out.push_back(name);
    return out;
  }
  // Call this before the action under test; otherwise wait_for could be satisfied by an event from
  // an earlier step.
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, Clock::time_point>> events_;
};

// Stands in for a companion's connection. It keeps each message and then, if answer is set, calls
// it before send returns, so a reply can reach the hub inside the hub's own call. The list has no
// lock, so tests read it after the call that sends has returned.
class RecordingLink final : public companion::CompanionLink {
 public:
  std::function<void(const Json&)> answer;
  bool send(const Json& message) override {
    sent.push_back(message);
    if (answer) answer(message);
    return true;
  }
  std::vector<Json> sent;
};

// Reads the fourth field of the client's first output line, which holds a word, the window id, a
// word and the pid. TestWindow's constructor has already waited for that line's end. A line that
// cannot be read gives 0.
std::uint32_t pid_of(const TestWindow& window) {
  std::istringstream first(window.output());
  std::string word, id, pid_word;
  std::uint32_t pid = 0;
  first >> word >> id >> pid_word >> pid;
  return pid;
}

class CompanionDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty DISPLAY counts as none. The skip leaves SetUp early, so the members set below stay
    // empty and the test body does not run.
    if (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0') {
      GTEST_SKIP() << "no X display (run through scripts/with-xvfb)";
    }
    apps = dir.path() / "applications";
    write_entry(apps, "qv-editor.desktop", app_entry("Qv Editor", "qv-editor-bin", "StartupWMClass=QvEditor\n"));
    write_entry(apps, "qv-chromium.desktop", app_entry("Qv Chromium", "qv-chromium-bin", "StartupWMClass=QvChromium\n"));
    resolver = std::make_shared<AppResolver>(std::vector<std::filesystem::path>{apps});
    emitter->set_app_handle(&sink);
  }
  void TearDown() override {
    // TearDown runs after a skipped SetUp as well, when there is no monitor to stop.
    if (monitor) monitor->stop_session();
  }

  // A monitor whose period is far longer than any test: every event after the
  // first tick comes from a wake.
  void start_monitor(std::vector<std::string> domains = {}) {
    // The probe gets the same hub the tests feed, which is how a tab report can wake the monitor
    // and join a window's sample.
    monitor = std::make_unique<TelemetryMonitor>(emitter, std::make_shared<X11Monitor>("", resolver, hub), "linux-x11");
    TelemetryConfig config;
    config.poll_interval_ms = 3'600'000;
    config.whitelisted_domains = std::move(domains);
    monitor->start_session("desk-companion", config);
  }

  // Asks the window manager to activate a window and answers when it was asked.
  Clock::time_point activate(const TestWindow& w) {
    // Taken before the tool starts, so a measured delay includes xdotool's own run. There is no
    // --sync here: the call may return before the window manager has switched.
    auto asked = Clock::now();
    run_tool({"xdotool", "windowactivate", w.id()});
    return asked;
  }

  // Members are destroyed in reverse order: the monitor goes first, then the hub and emitter, then
  // the sink the emitter points to, and the folder last.
  quorvin::testing::TempDir dir;
  std::filesystem::path apps;
  std::shared_ptr<AppResolver> resolver;
  ManualClock clock{1'700'000'000'000};
  TimedSink sink;
  std::shared_ptr<TelemetryEventEmitter> emitter = std::make_shared<TelemetryEventEmitter>(clock);
  std::shared_ptr<companion::CompanionHub> hub = std::make_shared<companion::CompanionHub>(clock);
  std::unique_ptr<TelemetryMonitor> monitor;
};

TEST_F(CompanionDesktop, AnActiveWindowChangeIsSampledAtOnce) {
  TestWindow editor(dir.path(), "editor", {"--class", "QvEditor", "--title", "code"});
  TestWindow chat(dir.path(), "chat", {"--class", "QvChromium", "--title", "browser"});
  activate(editor);
  // The editor must really be active before the monitor starts; otherwise its late activation
  // could mix with the first measured switch.
  ASSERT_TRUE(wait_until([&] {
    auto desktop = telemetry::X11Desktop::connect("");
    auto active = desktop ? (*desktop)->active_window() : tl::unexpected<std::string>("");
    return active && *active == editor.window();
  }));
  start_monitor();
  ASSERT_TRUE(sink.wait_for("telemetry:app-switch Qv Editor"));
  // Rounds 0, 1 and 2 go to chat, editor and chat, so each one is a real change from the window
  // before.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    sink.clear();
    const TestWindow& target = round % 2 == 0 ? chat : editor;
    const std::string name = round % 2 == 0 ? "Qv Chromium" : "Qv Editor";
    auto asked = activate(target);
    auto seen = sink.wait_for("telemetry:app-switch " + name);
    ASSERT_TRUE(seen) << "no switch event although the period is an hour";
    EXPECT_LE(std::chrono::duration_cast<std::chrono::milliseconds>(*seen - asked).count(), 200);
    // The ordinary tick's events, in its order.
    EXPECT_EQ(sink.names().front(), "telemetry:app-switch " + name);
  }
}

TEST_F(CompanionDesktop, ATabReportCountsForTheWindowOfItsBrowsersProcess) {
  TestWindow editor(dir.path(), "editor", {"--class", "QvEditor", "--title", "code"});
  TestWindow browser(dir.path(), "browser", {"--class", "QvChromium", "--title", "YouTube"});
  auto ours = hub->connect(std::make_shared<RecordingLink>());
  hub->receive(ours, Json{{"type", "hello"}, {"browserPid", pid_of(browser)}, {"browserExe", "qv-chromium-bin"}});
  // Another browser's companion, under a process that owns no window here.
  auto other = hub->connect(std::make_shared<RecordingLink>());
  // A pid other than the browser window's, so this connection must not be matched to it.
  hub->receive(other, Json{{"type", "hello"}, {"browserPid", pid_of(browser) + 100000}, {"browserExe", "other"}});

  activate(browser);
  start_monitor({"github.com"});
  ASSERT_TRUE(sink.wait_for("telemetry:app-switch Qv Chromium"));
  sink.clear();

  // This report says it is focused too, but its process does not own the active window. If it were
  // counted, its domain would show up in the exact list below.
  hub->receive(other, Json{{"type", "tab"}, {"url", "https://elsewhere.example/"}, {"at", 5}, {"focused", true}});
  hub->receive(ours, Json{{"type", "tab"}, {"url", "https://www.youtube.com/watch?v=1"}, {"title", "Cat"},
                          {"at", 10}, {"focused", true}});
  ASSERT_TRUE(sink.wait_for("telemetry:non-whitelisted-domain Qv Chromium youtube.com"));
  EXPECT_EQ(sink.names(), (std::vector<std::string>{"telemetry:tab-switch Qv Chromium youtube.com",
                                                   "telemetry:non-whitelisted-domain Qv Chromium youtube.com"}));

  sink.clear();
  // Leaves out "focused" and still counts as the browser's current tab. Its domain is whitelisted,
  // so the list below has a tab switch and no warning after it.
  hub->receive(ours, Json{{"type", "tab"}, {"url", "https://github.com/quorvin"}, {"title", "Repo"}, {"at", 20}});
  ASSERT_TRUE(sink.wait_for("telemetry:tab-switch Qv Chromium github.com"));
  activate(editor);
  ASSERT_TRUE(sink.wait_for("telemetry:app-switch Qv Editor"));
  EXPECT_EQ(sink.names(), (std::vector<std::string>{"telemetry:tab-switch Qv Chromium github.com",
                                                   "telemetry:app-switch Qv Editor"}));
}

TEST_F(CompanionDesktop, CloseTabAsksTheBrowsersCompanion) {
  TestWindow browser(dir.path(), "browser", {"--class", "QvChromium", "--title", "YouTube"});
  auto link = std::make_shared<RecordingLink>();
  auto id = hub->connect(link);
  // Answers from inside send with the request's own id, which lets the hub pair the answer with
  // the waiting close call.
  link->answer = [&](const Json& request) {
    hub->receive(id, Json{{"type", "closed"}, {"id", request["id"]}, {"ok", true}});
  };
  // No browserExe this time: the pid alone has to tie the connection to the window.
  hub->receive(id, Json{{"type", "hello"}, {"browserPid", pid_of(browser)}});
  hub->receive(id, Json{{"type", "tab"}, {"url", "https://www.youtube.com/"}, {"at", 1}, {"focused", true}});
  activate(browser);
  start_monitor();
  // Shows that the report has been matched to the active window before the close is asked for.
  ASSERT_TRUE(sink.wait_for("telemetry:tab-switch Qv Chromium youtube.com"));

  X11AppControl control(create_process_runner(), "", resolver, hub);
  EXPECT_EQ(control.close_browser_tab("Qv Chromium"), Result(true));
  ASSERT_EQ(link->sent.size(), 1u);
  EXPECT_EQ(link->sent[0]["type"], "close-tab");
  // No keys reach the browser's window: the companion alone closes tabs.
  EXPECT_EQ(browser.output().find("key"), std::string::npos);
  // No companion belongs to this name, so the answer is false and not an error. The control built
  // below without a hub answers the same for a browser that does have one.
  EXPECT_EQ(control.close_browser_tab("Opera"), Result(false));
  X11AppControl without(create_process_runner(), "", resolver);
  EXPECT_EQ(without.close_browser_tab("Qv Chromium"), Result(false));
}

}  // namespace
}  // namespace quorvin::telemetry::desktop
