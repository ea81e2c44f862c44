/*
 * Runs CaptureAwareProbe over a ScriptedMonitor, both alone and inside the real TelemetryMonitor
 * loop, to check that Quorvin's own window in front during a capture does not count as leaving the
 * work. In the fixture, a tick sets the scripted front app, lets the loop make one pass through
 * the manual pacer and reads what the emitter sent to the recording sink. Order matters: an app
 * has to be sampled before set_capturing(true), because the probe then repeats the last one it
 * saw. The final test follows change notices from the inner probe to the caller.
 */
#include "shell/capture_probe.h"

#include <gtest/gtest.h>

#include "telemetry/platform/scripted_monitor.h"
#include "telemetry/telemetry_monitor.h"
#include "testing/test_support.h"

namespace quorvin::shell {
namespace {

using telemetry::ActiveAppInfo;

ActiveAppInfo app(std::string name, std::optional<std::string> id = std::nullopt) {
  return ActiveAppInfo{std::move(name), std::move(id), std::nullopt, 0};
}

const ActiveAppInfo kEditor = app("Text Editor", "org.gnome.TextEditor");
const ActiveAppInfo kGame = app("Solitaire", "sol");
// How the X11 probe names this program, installed and not.
const ActiveAppInfo kQuorvin = app("Quorvin", "app.quorvin.desktop");
// With no id and a lower-case name, this one can be recognised by its name alone.
const ActiveAppInfo kQuorvinUninstalled = app("quorvin");

TEST(CaptureProbe, RecognisesItsOwnWindowTheWayTheMonitorWhitelistsIt) {
  EXPECT_TRUE(is_own_app(kQuorvin));
  EXPECT_TRUE(is_own_app(kQuorvinUninstalled));
  // The name gives nothing away here, so the match has to come from the id, compared without
  // regard to case.
  EXPECT_TRUE(is_own_app(app("Something", "APP.QUORVIN.DESKTOP")));
  EXPECT_FALSE(is_own_app(kEditor));
}

// The real monitor loop over the capture-aware probe, one manual tick at a time.
class CaptureLoop : public ::testing::Test {
 protected:
  CaptureLoop()
      : clock(testing::utc_ms("2025-03-01T12:00:00")),
        scripted(std::make_shared<telemetry::ScriptedMonitor>(clock)),
        probe(std::make_shared<CaptureAwareProbe>(scripted)),
        emitter(std::make_shared<telemetry::TelemetryEventEmitter>(clock)),
        pacer(std::make_shared<telemetry::ManualPacer>()),
        monitor(emitter, probe, "linux-x11", pacer) {
    // The emitter gets the sink by address, so the sink is declared before it and outlives it.
    emitter->set_app_handle(&sink);
  }

  void start(std::vector<std::string> whitelist) {
    telemetry::TelemetryConfig config;
    config.whitelisted_apps = std::move(whitelist);
    monitor.start_session("s-1", config);
  }

  // One tick with `front` in front; answers the events it caused, as
  // "<event>:<app>" without the repeated "telemetry:event".
  std::vector<std::string> tick(const ActiveAppInfo& front) {
    scripted->set_frontmost(front);
    // The sink keeps the events of earlier ticks. With five recorded before the tick and eight
    // after it, only indexes 5 to 7 belong to this one.
    std::size_t before = sink.events().size();
    // The events are read straight after this call, so the loop's pass has to be complete when it
    // returns.
    pacer->tick();
    std::vector<std::string> out;
    auto events = sink.events();
    for (std::size_t i = before; i < events.size(); ++i) {
      if (events[i].first == "telemetry:event") continue;
      out.push_back(events[i].first + ":" + events[i].second["appInfo"]["appName"].get<std::string>());
    }
    return out;
  }

  // The order of the members matters: the constructor builds each from those above it, and the
  // monitor, being last, is destroyed first, while its probe, emitter, pacer and sink still exist.
  ManualClock clock;
  testing::RecordingEventSink sink;
  std::shared_ptr<telemetry::ScriptedMonitor> scripted;
  std::shared_ptr<CaptureAwareProbe> probe;
  std::shared_ptr<telemetry::TelemetryEventEmitter> emitter;
  std::shared_ptr<telemetry::ManualPacer> pacer;
  telemetry::TelemetryMonitor monitor;
};

using Events = std::vector<std::string>;

TEST_F(CaptureLoop, ACaptureFromWhitelistedWorkIsNoSwitch) {
  start({"Text Editor"});
  EXPECT_EQ(tick(kEditor), (Events{"telemetry:app-switch:Text Editor", "telemetry:return-to-whitelisted:Text Editor"}));
  probe->set_capturing(true);
  EXPECT_EQ(tick(kQuorvin), Events{});
  // A second tick shows that the held app is repeated for as long as the capture lasts, not just
  // once.
  EXPECT_EQ(tick(kQuorvin), Events{});
  probe->set_capturing(false);
  // For the loop the editor never left the front, so coming back to it is neither a switch nor a
  // return.
  EXPECT_EQ(tick(kEditor), Events{});
}

TEST_F(CaptureLoop, ACaptureFromADistractionDoesNotPenaliseTheReturnAgain) {
  start({"Text Editor"});
  tick(kEditor);
  EXPECT_EQ(tick(kGame), (Events{"telemetry:app-switch:Solitaire", "telemetry:non-whitelisted-app:Solitaire"}));
  probe->set_capturing(true);
  EXPECT_EQ(tick(kQuorvinUninstalled), Events{});
  probe->set_capturing(false);
  // The game was already counted when it first came up. A second non-whitelisted event here would
  // charge the user for opening the capture.
  EXPECT_EQ(tick(kGame), Events{});
}

TEST_F(CaptureLoop, WithoutACaptureTheBarIsAnOrdinaryWhitelistedSwitch) {
  // The same sequence as above with no capture open: what the probe hides.
  start({"Text Editor"});
  tick(kEditor);
  tick(kGame);
  // The whitelist names only the editor, yet Quorvin's own window counts as whitelisted; the
  // monitor adds that itself.
  EXPECT_EQ(tick(kQuorvin), (Events{"telemetry:app-switch:Quorvin", "telemetry:return-to-whitelisted:Quorvin"}));
  EXPECT_EQ(tick(kGame), (Events{"telemetry:app-switch:Solitaire", "telemetry:non-whitelisted-app:Solitaire"}));
}

TEST_F(CaptureLoop, LeavingTheCaptureForAnotherAppIsASwitch) {
  start({"Text Editor"});
  tick(kEditor);
  probe->set_capturing(true);
  tick(kQuorvin);
  // The user clicked into another program instead of pressing Enter.
  EXPECT_EQ(tick(kGame), (Events{"telemetry:app-switch:Solitaire", "telemetry:non-whitelisted-app:Solitaire"}));
}

TEST(CaptureProbe, HeldSampleKeepsTheEarlierAppButTakesTheNewTime) {
  ManualClock clock(1000);
  auto scripted = std::make_shared<telemetry::ScriptedMonitor>(clock);
  CaptureAwareProbe probe(scripted);
  scripted->set_frontmost(kEditor);
  // This read gives the probe an app to hold; without it the capture would report the bar, as in
  // the next test.
  ASSERT_TRUE(probe.get_frontmost_app());
  probe.set_capturing(true);
  clock.set(5000);
  scripted->set_frontmost(kQuorvin);
  auto held = probe.get_frontmost_app();
  ASSERT_TRUE(held);
  EXPECT_EQ(held->app_name, "Text Editor");
  EXPECT_EQ(held->active_since, 5000);
}

// With no earlier sample to repeat, the probe passes on what the inner one reports instead of
// answering with nothing.
TEST(CaptureProbe, ACaptureWithNothingSeenBeforeReportsTheBar) {
  ManualClock clock(1000);
  auto scripted = std::make_shared<telemetry::ScriptedMonitor>(clock);
  CaptureAwareProbe probe(scripted);
  probe.set_capturing(true);
  scripted->set_frontmost(kQuorvin);
  auto sample = probe.get_frontmost_app();
  ASSERT_TRUE(sample);
  EXPECT_EQ(sample->app_name, "Quorvin");
}

// A probe that can tell when the front may have changed, as the X11 one can.
class WatchingProbe final : public telemetry::ScriptedMonitor {
 public:
  using ScriptedMonitor::ScriptedMonitor;
  std::shared_ptr<void> watch_changes(std::function<void()> changed) override {
    changed_ = std::move(changed);
    auto handle = std::make_shared<int>(0);
    // Only a weak reference is kept, so the caller owns the subscription and ends it by dropping
    // the handle.
    handle_ = handle;
    return handle;
  }
  void fire() const {
    if (changed_ && !handle_.expired()) changed_();
  }

 private:
  std::function<void()> changed_;
  std::weak_ptr<int> handle_;
};

TEST(CaptureProbe, PassesTheInnerProbesChangeNoticesThrough) {
  ManualClock clock(1000);
  auto inner = std::make_shared<WatchingProbe>(clock);
  CaptureAwareProbe probe(inner);
  int notices = 0;
  auto handle = probe.watch_changes([&notices] { ++notices; });
  ASSERT_NE(handle, nullptr) << "without the handle the loop would fall back to its period alone";
  inner->fire();
  // Notices are not filtered during a capture: the one fired after this line is the second of the
  // two expected.
  probe.set_capturing(true);
  inner->fire();
  EXPECT_EQ(notices, 2);
  handle.reset();
  inner->fire();
  EXPECT_EQ(notices, 2) << "dropping the handle stops the notices";

  // The plain scripted monitor offers no notices, and the wrapper must answer null as well, so
  // that the caller can tell.
  CaptureAwareProbe without(std::make_shared<telemetry::ScriptedMonitor>(clock));
  EXPECT_EQ(without.watch_changes([] {}), nullptr);
}

}  // namespace
}  // namespace quorvin::shell
