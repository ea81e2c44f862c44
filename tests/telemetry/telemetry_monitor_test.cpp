#include "telemetry/telemetry_monitor.h"

#include <gtest/gtest.h>

#include <condition_variable>

#include "telemetry/browser_tabs.h"
#include "telemetry/platform/scripted_monitor.h"
#include "testing/test_support.h"

namespace quorvin::telemetry {
namespace {

using testing::RecordingEventSink;

ActiveAppInfo app(std::string name, std::optional<std::string> bundle = std::nullopt) {
  return ActiveAppInfo{std::move(name), std::move(bundle), std::nullopt, 0};
}

ActiveAppInfo chrome() { return app("Google Chrome", "com.google.Chrome"); }

BrowserTabInfo tab(const std::string& url, const std::string& title = "Title") {
  return BrowserTabInfo{"Chrome", url, title, extract_domain(url)};
}

// One tick: what the probe answers, and the kinds of event expected from it.
struct Step {
  std::optional<ActiveAppInfo> front;
  std::optional<BrowserTabInfo> tab;
  std::vector<std::string> expected;
};

struct LoopCase {
  std::string name;
  std::vector<std::string> apps;
  std::vector<std::string> domains;
  std::vector<Step> steps;
};

const std::string kSwitch = "telemetry:app-switch";
const std::string kNonApp = "telemetry:non-whitelisted-app";
const std::string kReturn = "telemetry:return-to-whitelisted";
const std::string kTab = "telemetry:tab-switch";
const std::string kNonDomain = "telemetry:non-whitelisted-domain";

class MonitorFixture {
 public:
  MonitorFixture()
      : clock(testing::utc_ms("2025-03-01T12:00:00")),
        emitter(std::make_shared<TelemetryEventEmitter>(clock)),
        probe(std::make_shared<ScriptedMonitor>(clock)),
        pacer(std::make_shared<ManualPacer>()),
        monitor(emitter, probe, "linux-x11", pacer) {
    emitter->set_app_handle(&sink);
  }

  // The events since the last call, checked to come in pairs (own name, then
  // "telemetry:event" with the same payload); answers the own names.
  std::vector<std::string> take_kinds() {
    auto all = sink.events();
    std::vector<std::string> kinds;
    EXPECT_EQ((all.size() - seen) % 2, 0u);
    for (std::size_t i = seen; i + 1 < all.size(); i += 2) {
      EXPECT_EQ(all[i + 1].first, "telemetry:event");
      EXPECT_EQ(all[i + 1].second, all[i].second);
      kinds.push_back(all[i].first);
      payloads.push_back(all[i].second);
    }
    seen = all.size();
    return kinds;
  }

  ManualClock clock;
  RecordingEventSink sink;
  std::shared_ptr<TelemetryEventEmitter> emitter;
  std::shared_ptr<ScriptedMonitor> probe;
  std::shared_ptr<ManualPacer> pacer;
  TelemetryMonitor monitor;
  std::size_t seen = 0;
  std::vector<Json> payloads;
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

class LoopTable : public ::testing::TestWithParam<LoopCase> {};

TEST_P(LoopTable, EmitsTheExpectedEventsTickByTick) {
  const LoopCase& c = GetParam();
  MonitorFixture f;
  TelemetryConfig config;
  config.whitelisted_apps = c.apps;
  config.whitelisted_domains = c.domains;
  f.monitor.start_session("s-1", config);
  EXPECT_EQ(f.take_kinds(), std::vector<std::string>{"telemetry:session-start"});

  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const Step& step = c.steps[i];
    f.probe->set_frontmost(step.front);
    f.probe->set_tab(step.tab);
    f.pacer->tick();
    auto start = f.payloads.size();
    EXPECT_EQ(f.take_kinds(), step.expected) << "tick " << i + 1;
    for (std::size_t k = start; k < f.payloads.size(); ++k) {
      const Json& p = f.payloads[k];
      EXPECT_EQ(p["sessionId"], "s-1");
      ASSERT_TRUE(step.front.has_value());
      EXPECT_EQ(p["appInfo"]["appName"], step.front->app_name);
      bool tab_event = p["eventType"] == "tab_switch" || p["eventType"] == "non_whitelisted_domain";
      if (tab_event) {
        EXPECT_EQ(p["browserTab"], Json(*step.tab));
      } else {
        EXPECT_TRUE(p["browserTab"].is_null());
      }
    }
  }
  f.monitor.stop_session();
  EXPECT_EQ(f.take_kinds(), std::vector<std::string>{"telemetry:session-end"});
}

INSTANTIATE_TEST_SUITE_P(
    Monitor, LoopTable,
    ::testing::Values(
        LoopCase{"FirstTickWhitelisted", {"code"}, {}, {{app("Visual Studio Code"), {}, {kSwitch, kReturn}}}},
        LoopCase{"BetweenNonWhitelistedApps",
                 {"code"},
                 {},
                 {{app("Slack"), {}, {kSwitch, kNonApp}},
                  {app("Discord"), {}, {kSwitch, kNonApp}},
                  {app("Discord"), {}, {}}}},
        LoopCase{"EmptyWhitelistOnlySwitches", {}, {}, {{app("Slack"), {}, {kSwitch}}, {app("Discord"), {}, {kSwitch}}}},
        LoopCase{"OwnAppAlwaysAllowed",
                 {},
                 {},
                 {{app("Slack"), {}, {kSwitch}},
                  {app("QUORVIN"), {}, {kSwitch, kReturn}},
                  {app("Focus", "app.Quorvin.desktop"), {}, {kSwitch}}}},
        LoopCase{"WhitelistedToWhitelistedAndBack",
                 {"Code", "TERM"},
                 {},
                 {{app("Visual Studio Code"), {}, {kSwitch, kReturn}},
                  {app("Terminal"), {}, {kSwitch}},
                  {app("Slack"), {}, {kSwitch, kNonApp}},
                  {app("Visual Studio Code"), {}, {kSwitch, kReturn}}}},
        LoopCase{"EmptyEntryWhitelistsEverything", {""}, {}, {{app("Slack"), {}, {kSwitch, kReturn}}}},
        LoopCase{"BundleIdIsNotComparedWithTheList", {"slack"}, {}, {{app("Chat", "com.tinyspeck.slack"), {}, {kSwitch, kNonApp}}}},
        LoopCase{"NameComparisonIsCaseSensitive", {}, {}, {{app("slack"), {}, {kSwitch}}, {app("Slack"), {}, {kSwitch}}}},
        LoopCase{"TabChangeWithoutAppChange",
                 {"chrome"},
                 {"github.com"},
                 {{chrome(), tab("https://github.com/x"), {kSwitch, kReturn, kTab}},
                  {chrome(), tab("https://www.youtube.com/watch"), {kTab, kNonDomain}},
                  {chrome(), tab("https://GitHub.com/y"), {kTab}}}},
        LoopCase{"SameUrlDifferentTitleIsTheSameTab",
                 {},
                 {},
                 {{chrome(), tab("https://a.com/", "One"), {kSwitch, kTab}},
                  {chrome(), tab("https://a.com/", "Two"), {}}}},
        LoopCase{"BackToTheSameTabIsNoTabSwitch",
                 {},
                 {"a.com"},
                 {{chrome(), tab("https://a.com/"), {kSwitch, kTab}},
                  {app("Slack"), tab("https://b.com/"), {kSwitch}},
                  {chrome(), tab("https://a.com/"), {kSwitch}}}},
        LoopCase{"FailedProbeKeepsTheLastGoodSample",
                 {},
                 {},
                 {{app("Slack"), {}, {kSwitch}},
                  {std::nullopt, {}, {}},
                  {app("Slack"), {}, {}},
                  {app("Discord"), {}, {kSwitch}}}},
        LoopCase{"BrowserWithoutTab",
                 {},
                 {"a.com"},
                 {{chrome(), std::nullopt, {kSwitch}}, {chrome(), tab("https://a.com/"), {kTab}}}},
        LoopCase{"TabWithoutDomainIsNotWhitelisted",
                 {},
                 {"a.com"},
                 {{chrome(), BrowserTabInfo{"Chrome", "x", "t", std::nullopt}, {kSwitch, kTab, kNonDomain}}}},
        LoopCase{"EmptyDomainListNeverFlagsADomain",
                 {},
                 {},
                 {{chrome(), tab("https://youtube.com/"), {kSwitch, kTab}}}},
        LoopCase{"LinuxBrowserIdsAreBrowsers",
                 {},
                 {"a.com"},
                 {{app("Firefox", "firefox.desktop"), tab("https://b.com/"), {kSwitch, kTab, kNonDomain}}}}),
    [](const ::testing::TestParamInfo<LoopCase>& info) { return info.param.name; });

TEST(TelemetryMonitor, EventPayloadHasItsKeysInOrder) {
  MonitorFixture f;
  f.monitor.start_session("s-9", TelemetryConfig{{"x"}, {}});
  f.clock.set(testing::utc_ms("2025-03-01T12:00:02"));
  ActiveAppInfo sample{"Slack", "com.tinyspeck.slackmacgap", "general", 0};
  f.probe->set_frontmost(sample);
  f.pacer->tick();
  f.monitor.stop_session();
  auto events = f.sink.events();
  ASSERT_GE(events.size(), 4u);
  const Json& start = events[0].second;
  std::vector<std::string> keys;
  for (auto it = start.begin(); it != start.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "sessionId", "eventType", "timestamp", "appInfo", "browserTab",
                                            "metadata"}));
  EXPECT_EQ(start["eventType"], "session_start");
  EXPECT_TRUE(start["appInfo"].is_null());
  EXPECT_EQ(start["id"].get<std::string>().size(), 36u);

  const Json& app_switch = events[2].second;
  EXPECT_EQ(app_switch["eventType"], "app_switch");
  EXPECT_EQ(app_switch["timestamp"], testing::utc_ms("2025-03-01T12:00:02"));
  EXPECT_EQ(app_switch["appInfo"].dump(),
            R"({"appName":"Slack","bundleId":"com.tinyspeck.slackmacgap","windowTitle":"general","activeSince":)" +
                std::to_string(testing::utc_ms("2025-03-01T12:00:02")) + "}");
  EXPECT_TRUE(app_switch["metadata"].is_null());
  EXPECT_NE(app_switch["id"], start["id"]);
}

TEST(TelemetryMonitor, StopTwiceEmitsSessionEndOnce) {
  MonitorFixture f;
  f.monitor.stop_session();
  EXPECT_TRUE(f.sink.events().empty());
  f.monitor.start_session("s-1", {});
  EXPECT_TRUE(f.monitor.is_running());
  f.monitor.stop_session();
  EXPECT_FALSE(f.monitor.is_running());
  f.monitor.stop_session();
  EXPECT_EQ(f.sink.names(), (std::vector<std::string>{"telemetry:session-start", "telemetry:event",
                                                      "telemetry:session-end", "telemetry:event"}));
  EXPECT_EQ(f.sink.events()[2].second["sessionId"], "s-1");
}

TEST(TelemetryMonitor, DisabledMonitoringSkipsEveryTick) {
  MonitorFixture f;
  TelemetryConfig config;
  config.monitoring_enabled = false;
  f.monitor.start_session("s-1", config);
  f.probe->set_frontmost(app("Slack"));
  f.pacer->tick();
  f.pacer->tick();
  f.monitor.stop_session();
  EXPECT_EQ(f.sink.names().size(), 4u);  // session start and end only
}

TEST(TelemetryMonitor, TabsAreNotReadWhenTrackingIsOff) {
  MonitorFixture f;
  TelemetryConfig config;
  config.track_browser_tabs = false;
  f.monitor.start_session("s-1", config);
  f.take_kinds();
  f.probe->set_frontmost(chrome());
  f.probe->set_tab(tab("https://a.com/"));
  f.pacer->tick();
  EXPECT_EQ(f.take_kinds(), std::vector<std::string>{kSwitch});
}

TEST(TelemetryMonitor, StartingAgainEndsTheRunningSessionFirst) {
  MonitorFixture f;
  f.monitor.start_session("old", {});
  f.probe->set_frontmost(app("Slack"));
  f.pacer->tick();
  f.monitor.start_session("new", {});
  f.pacer->tick();
  f.monitor.stop_session();
  std::vector<std::pair<std::string, std::string>> seen;
  auto events = f.sink.events();
  for (std::size_t i = 0; i < events.size(); i += 2) {
    const auto& [name, payload] = events[i];
    seen.emplace_back(name, payload["sessionId"].get<std::string>());
  }
  // The new session starts from a fresh state, so Slack is a switch again.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{{"telemetry:session-start", "old"},
                                                                    {kSwitch, "old"},
                                                                    {"telemetry:session-end", "old"},
                                                                    {"telemetry:session-start", "new"},
                                                                    {kSwitch, "new"},
                                                                    {"telemetry:session-end", "new"}}));
}

// A sink that lets a test wait for events delivered from the loop's own thread.
class WaitingSink final : public EventSink {
 public:
  void emit(const std::string& name, const Json&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    names_.push_back(name);
    changed_.notify_all();
  }
  bool wait_for(const std::string& name) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20),
                             [&] { return std::find(names_.begin(), names_.end(), name) != names_.end(); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> names_;
};

TEST(TelemetryMonitor, RealPacerTicksAtOnceAndStopsWithoutWaitingForThePeriod) {
  ManualClock clock(testing::utc_ms("2025-03-01T12:00:00"));
  WaitingSink sink;
  auto emitter = std::make_shared<TelemetryEventEmitter>(clock);
  emitter->set_app_handle(&sink);
  auto probe = std::make_shared<ScriptedMonitor>(clock);
  probe->set_frontmost(app("Slack"));
  TelemetryMonitor monitor(emitter, probe, "linux-x11");
  TelemetryConfig config;
  // An hour-long period: the first tick must not wait for it, and neither may stop.
  config.poll_interval_ms = 3'600'000;
  monitor.start_session("s-1", config);
  EXPECT_TRUE(sink.wait_for(kSwitch));
  monitor.stop_session();
  EXPECT_TRUE(sink.wait_for("telemetry:session-end"));
}

TEST(TickSchedule, FirstTickAtOnceAndMissedTicksBackToBack) {
  using namespace std::chrono;
  TickSchedule schedule(milliseconds(2000));
  TickSchedule::TimePoint t0{seconds(100)};
  EXPECT_EQ(schedule.next(t0), t0);
  EXPECT_EQ(schedule.next(t0 + milliseconds(10)), t0 + milliseconds(2000));
  // The second tick's work overran to 7.5 s: ticks due at 4 s and 6 s are
  // already past (no wait), the next one keeps the original rhythm.
  auto late = t0 + milliseconds(7500);
  EXPECT_LT(schedule.next(late), late);
  EXPECT_LT(schedule.next(late), late);
  EXPECT_EQ(schedule.next(late), t0 + milliseconds(8000));
}

TEST(TelemetryMonitor, TickLoggingIsThinned) {
  std::vector<std::uint64_t> logged;
  for (std::uint64_t n = 1; n <= 16; ++n) {
    if (should_log_tick(n)) logged.push_back(n);
  }
  EXPECT_EQ(logged, (std::vector<std::uint64_t>{1, 2, 3, 5, 10, 15}));
}

}  // namespace
}  // namespace quorvin::telemetry
