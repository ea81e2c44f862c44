#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <set>

#include "commands/commands.h"
#include "telemetry/app_control.h"
#include "telemetry/companion/companion_service.h"
#include "telemetry/fake_process_runner.h"
#include "telemetry/platform/scripted_monitor.h"
#include "testing/test_support.h"

namespace quorvin::commands {
namespace {

using telemetry::ActiveAppInfo;

// Lets a test wait for an event the loop thread delivers.
class WaitingSink final : public EventSink {
 public:
  void emit(const std::string& name, const Json& payload) override {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.emplace_back(name, payload);
    changed_.notify_all();
  }
  bool wait_for_count(const std::string& name, std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return count_locked(name) >= count; });
  }
  std::size_t count(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_locked(name);
  }
  std::vector<std::pair<std::string, Json>> events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

 private:
  std::size_t count_locked(const std::string& name) {
    std::size_t n = 0;
    for (const auto& e : events_) n += e.first == name ? 1 : 0;
    return n;
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, Json>> events_;
};

struct TelemetryCommands : ::testing::Test {
  TelemetryCommands()
      : probe(std::make_shared<telemetry::ScriptedMonitor>(t.clock)),
        context{t.app_state, t.clock, sink, t.windows, probe, runner, "macos"} {
    register_telemetry_commands(registry, context);
  }
  testing::TestContext t;
  WaitingSink sink;
  std::shared_ptr<telemetry::testing::FakeProcessRunner> runner =
      std::make_shared<telemetry::testing::FakeProcessRunner>();
  std::shared_ptr<telemetry::ScriptedMonitor> probe;
  AppContext context;
  bridge::CommandRegistry registry;
};

Json start_args(const std::string& id) {
  return {{"sessionId", id}, {"whitelistedApps", Json::array({"Code"})}, {"whitelistedDomains", Json::array()}};
}

TEST_F(TelemetryCommands, TheThreeMonitorCommandsAreAsync) {
  for (const char* name : {"start_telemetry_monitor", "stop_telemetry_monitor", "is_telemetry_running"}) {
    EXPECT_TRUE(registry.is_async(name)) << name;
  }
  EXPECT_FALSE(registry.is_async("focus_app"));
}

TEST_F(TelemetryCommands, StartSamplesAtOnceAndStopEndsTheSession) {
  probe->set_frontmost(ActiveAppInfo{"Slack", "com.tinyspeck.slackmacgap", std::nullopt, 0});
  EXPECT_EQ(registry.invoke("is_telemetry_running", Json::object()), Result(false));
  EXPECT_EQ(registry.invoke("start_telemetry_monitor", start_args("s-1")), Result(nullptr));
  ASSERT_TRUE(sink.wait_for_count("telemetry:non-whitelisted-app", 1));
  EXPECT_EQ(registry.invoke("is_telemetry_running", Json::object()), Result(true));
  EXPECT_EQ(registry.invoke("stop_telemetry_monitor", Json::object()), Result(nullptr));
  EXPECT_EQ(registry.invoke("is_telemetry_running", Json::object()), Result(false));
  EXPECT_EQ(registry.invoke("stop_telemetry_monitor", Json::object()), Result(nullptr));
  EXPECT_EQ(sink.count("telemetry:session-end"), 1u);
  auto events = sink.events();
  EXPECT_EQ(events.front().first, "telemetry:session-start");
  EXPECT_EQ(events.back().first, "telemetry:event");
  EXPECT_EQ(events.back().second["eventType"], "session_end");
}

TEST_F(TelemetryCommands, StartingAgainStopsTheOldMonitorFirst) {
  probe->set_frontmost(ActiveAppInfo{"Slack", std::nullopt, std::nullopt, 0});
  registry.invoke("start_telemetry_monitor", start_args("old"));
  ASSERT_TRUE(sink.wait_for_count("telemetry:app-switch", 1));
  registry.invoke("start_telemetry_monitor", start_args("new"));
  ASSERT_TRUE(sink.wait_for_count("telemetry:app-switch", 2));
  registry.invoke("stop_telemetry_monitor", Json::object());
  std::vector<std::string> trail;
  for (const auto& [name, payload] : sink.events()) {
    if (name == "telemetry:event") continue;
    trail.push_back(name + " " + payload["sessionId"].get<std::string>());
  }
  EXPECT_EQ(trail, (std::vector<std::string>{"telemetry:session-start old", "telemetry:app-switch old",
                                             "telemetry:non-whitelisted-app old", "telemetry:session-end old",
                                             "telemetry:session-start new", "telemetry:app-switch new",
                                             "telemetry:non-whitelisted-app new", "telemetry:session-end new"}));
}

TEST_F(TelemetryCommands, StopBeforeStartEmitsNothing) {
  EXPECT_EQ(registry.invoke("stop_telemetry_monitor", Json::object()), Result(nullptr));
  EXPECT_TRUE(sink.events().empty());
}

TEST_F(TelemetryCommands, StartChecksItsArguments) {
  auto result = registry.invoke("start_telemetry_monitor",
                                {{"sessionId", "s"}, {"whitelistedApps", Json::array({1})}, {"whitelistedDomains", Json::array()}});
  EXPECT_FALSE(result);
  EXPECT_EQ(registry.invoke("is_telemetry_running", Json::object()), Result(false));
}

TEST_F(TelemetryCommands, AppControlOnMacOSGoesThroughTheRunner) {
  EXPECT_EQ(registry.invoke("focus_app", {{"appName", "Code"}}), Result(true));
  EXPECT_EQ(registry.invoke("minimize_app", {{"appName", "Slack"}}), Result(true));
  EXPECT_EQ(registry.invoke("close_browser_tab", {{"browserName", "Chrome"}}), Result(true));
  auto calls = runner->calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0][2], "tell application \"Code\" to activate");
  EXPECT_EQ(calls[2][2].rfind("tell application \"Google Chrome\"", 0), 0u);
}

// A companion's host as the program's hub sees it: records what is sent and
// answers activate requests for the tabs it has.
class FakeCompanionPeer final : public telemetry::companion::CompanionLink {
 public:
  explicit FakeCompanionPeer(std::shared_ptr<telemetry::companion::CompanionHub> hub) : hub_(std::move(hub)) {
    id_ = hub_->connect(std::shared_ptr<CompanionLink>(this, [](CompanionLink*) {}));
    hub_->receive(id_, Json{{"type", "hello"}, {"browserPid", 4321}, {"browserExe", "chromium"}});
    hub_->receive(id_, Json{{"type", "hello"}, {"brand", "Chromium"}});
  }
  ~FakeCompanionPeer() override { hub_->disconnect(id_); }
  void reports(std::int64_t tab_id, const std::string& url) {
    open_tabs.insert(tab_id);
    hub_->receive(id_, Json{{"type", "tab"}, {"url", url}, {"title", url}, {"tabId", tab_id}, {"windowId", 1}});
  }
  bool send(const Json& message) override {
    sent.push_back(message);
    bool ok = message["type"] == "activate-tab" && open_tabs.count(message["tabId"].get<std::int64_t>()) != 0;
    hub_->receive(id_, Json{{"type", "activated"}, {"id", message["id"]}, {"ok", ok}});
    return true;
  }
  std::set<std::int64_t> open_tabs;
  std::vector<Json> sent;

 private:
  std::shared_ptr<telemetry::companion::CompanionHub> hub_;
  telemetry::companion::CompanionHub::ConnectionId id_ = 0;
};

TEST(TelemetryCommandsLinux, ActivateBrowserTabAsksTheCompanionForTheWorkTab) {
  if (dynamic_cast<telemetry::UnavailableAppControl*>(telemetry::create_app_control("linux-x11", nullptr).get())) {
    GTEST_SKIP() << "built without X11 app control";
  }
  testing::TestContext t;
  WaitingSink sink;
  auto probe = std::make_shared<telemetry::ScriptedMonitor>(t.clock);
  AppContext context{t.app_state, t.clock, sink, t.windows, probe,
                     std::make_shared<telemetry::testing::FakeProcessRunner>(), "linux-x11"};
  bridge::CommandRegistry registry;
  register_telemetry_commands(registry, context);

  // No companion at all: false, so the page falls back to focusing applications.
  EXPECT_EQ(registry.invoke("activate_browser_tab", {{"browserName", "Chromium"}, {"domain", "github.com"}}),
            Result(false));
  FakeCompanionPeer peer(telemetry::companion::shared_companion_hub());
  peer.reports(7, "https://github.com/quorvin");
  peer.reports(8, "https://www.youtube.com/");
  EXPECT_EQ(registry.invoke("activate_browser_tab", {{"browserName", "Chromium"}, {"domain", "github.com"}}),
            Result(true));
  ASSERT_EQ(peer.sent.size(), 1u);
  EXPECT_EQ(peer.sent[0]["type"], "activate-tab");
  EXPECT_EQ(peer.sent[0]["tabId"], 7);
  // The tab was closed since: the companion says no.
  peer.open_tabs.erase(7);
  EXPECT_EQ(registry.invoke("activate_browser_tab", {{"browserName", "Chromium"}, {"domain", "github.com"}}),
            Result(false));
  EXPECT_FALSE(registry.invoke("activate_browser_tab", {{"browserName", "Chromium"}}));
}

TEST(TelemetryCommandsLinux, AppsAndBrowsersFromDesktopEntries) {
  testing::TempDir dir;
  auto apps_dir = dir.path() / "data/applications";
  std::filesystem::create_directories(apps_dir);
  auto write = [&](const std::string& file, const std::string& body) {
    std::ofstream(apps_dir / file) << "[Desktop Entry]\nType=Application\n" << body;
  };
  write("zed.desktop", "Name=zed\nExec=zed\n");
  write("firefox.desktop", "Name=Firefox\nExec=firefox\n");
  write("web.desktop", "Name=Web\nExec=epiphany\nCategories=WebBrowser;\n");
  write("calc.desktop", "Name=Calculator\nExec=calc\n");
  std::string saved_home = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
  std::string saved_dirs = std::getenv("XDG_DATA_DIRS") ? std::getenv("XDG_DATA_DIRS") : "";
  setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
  setenv("XDG_DATA_DIRS", (dir.path() / "none").c_str(), 1);

  testing::TestContext t;
  t.context.monitor = std::make_shared<telemetry::ScriptedMonitor>(t.clock);
  register_telemetry_commands(t.registry, t.context);
  Json apps = t.ok("get_system_apps");
  Json browsers = t.ok("get_system_browsers");
  setenv("XDG_DATA_HOME", saved_home.c_str(), 1);
  setenv("XDG_DATA_DIRS", saved_dirs.c_str(), 1);

  std::vector<std::string> names;
  for (const auto& app : apps) names.push_back(app["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Calculator", "Firefox", "Web", "zed"}));
  ASSERT_EQ(browsers.size(), 2u);
  EXPECT_EQ(browsers[0]["identifier"], "firefox.desktop");
  EXPECT_EQ(browsers[1]["name"], "Web");
}

}  // namespace
}  // namespace quorvin::commands
