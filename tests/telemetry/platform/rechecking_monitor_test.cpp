#include "telemetry/platform/rechecking_monitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>

#include "telemetry/platform/unavailable_monitor.h"

namespace quorvin::telemetry {
namespace {

using namespace std::chrono_literals;

// A backend that sees one named application, with a change watch the test
// can fire.
class ReadyMonitor final : public PlatformMonitor {
 public:
  explicit ReadyMonitor(std::string app) : app_(std::move(app)) {}
  tl::expected<ActiveAppInfo, std::string> get_frontmost_app() override {
    ActiveAppInfo info;
    info.app_name = app_;
    return info;
  }
  tl::expected<std::uint64_t, std::string> get_idle_time_seconds() override { return 7; }
  std::string platform_name() const override { return "linux-wayland"; }
  std::string backend_name() const override { return "gnome"; }
  bool is_browser(const std::optional<std::string>&) const override { return false; }
  std::optional<BrowserTabInfo> get_browser_tab(const std::optional<std::string>&) override { return std::nullopt; }
  std::shared_ptr<void> watch_changes(std::function<void()> changed) override {
    watcher = std::move(changed);
    auto alive = std::make_shared<int>(0);
    watch_alive = alive;
    return alive;
  }
  std::function<void()> watcher;
  std::weak_ptr<int> watch_alive;

 private:
  std::string app_;
};

MonitorStatus needs_extension() {
  return MonitorStatus{"gnome", MonitorStatus::State::needs_step, "Quorvin's GNOME Shell extension is not running.",
                       std::string("install_gnome_extension"), std::string("Install the GNOME extension")};
}

// A factory that hands out the scripted backends in turn and counts the calls.
struct ScriptedFactory {
  std::deque<std::shared_ptr<PlatformMonitor>> next;
  int calls = 0;
  std::shared_ptr<PlatformMonitor> operator()() {
    ++calls;
    auto monitor = next.front();
    if (next.size() > 1) next.pop_front();
    return monitor;
  }
};

struct Fixture {
  std::chrono::steady_clock::time_point now{};
  std::shared_ptr<ScriptedFactory> factory = std::make_shared<ScriptedFactory>();
  std::unique_ptr<RecheckingMonitor> make() {
    auto f = factory;
    return std::make_unique<RecheckingMonitor>([f] { return (*f)(); }, [this] { return now; });
  }
};

TEST(RecheckingMonitor, SwapsInTheBackendOnceAMinuteUntilOneIsReady) {
  Fixture fx;
  auto ready = std::make_shared<ReadyMonitor>("Firefox");
  fx.factory->next = {std::make_shared<UnavailableMonitor>("linux-wayland", needs_extension()),
                      std::make_shared<UnavailableMonitor>("linux-wayland", needs_extension()), ready};
  auto monitor = fx.make();
  EXPECT_EQ(fx.factory->calls, 1);
  EXPECT_EQ(monitor->status().state, MonitorStatus::State::needs_step);
  EXPECT_EQ(monitor->status().step_action, "install_gnome_extension");
  EXPECT_FALSE(monitor->get_frontmost_app().has_value());

  // Not due before a minute has passed, however often it is sampled.
  fx.now += 59s;
  for (int i = 0; i < 5; ++i) (void)monitor->get_frontmost_app();
  EXPECT_EQ(fx.factory->calls, 1);

  // Due: asked again, still not running.
  fx.now += 1s;
  EXPECT_FALSE(monitor->get_frontmost_app().has_value());
  EXPECT_EQ(fx.factory->calls, 2);

  // A minute later the desktop offers it: the sample already comes from it.
  fx.now += 60s;
  auto sample = monitor->get_frontmost_app();
  ASSERT_TRUE(sample.has_value());
  EXPECT_EQ(sample->app_name, "Firefox");
  EXPECT_EQ(monitor->get_idle_time_seconds().value_or(0), 7u);
  EXPECT_EQ(monitor->status().state, MonitorStatus::State::ready);
  EXPECT_EQ(monitor->backend_name(), "gnome");
  EXPECT_EQ(fx.factory->calls, 3);

  // Once ready it is never asked again.
  fx.now += 10min;
  (void)monitor->get_frontmost_app();
  (void)monitor->status();
  monitor->recheck();
  EXPECT_EQ(fx.factory->calls, 3);
}

// The shell reads idle time on its main thread; a backend built there would
// freeze the window, so only the loop's samples (and the setup screen) re-check.
TEST(RecheckingMonitor, IdleReadsNeverBuildABackend) {
  Fixture fx;
  fx.factory->next = {std::make_shared<UnavailableMonitor>("linux-wayland", needs_extension()),
                      std::make_shared<ReadyMonitor>("Firefox")};
  auto monitor = fx.make();
  fx.now += 5min;
  (void)monitor->get_idle_time_seconds();
  EXPECT_EQ(fx.factory->calls, 1);
  // The next sample of the window in front, being due, does.
  ASSERT_TRUE(monitor->get_frontmost_app().has_value());
  EXPECT_EQ(fx.factory->calls, 2);
}

// A backend that counts how often its status is read.
class CountingMonitor final : public PlatformMonitor {
 public:
  tl::expected<ActiveAppInfo, std::string> get_frontmost_app() override { return ActiveAppInfo{}; }
  tl::expected<std::uint64_t, std::string> get_idle_time_seconds() override { return 0; }
  std::string platform_name() const override { return "linux-wayland"; }
  bool is_browser(const std::optional<std::string>&) const override { return false; }
  std::optional<BrowserTabInfo> get_browser_tab(const std::optional<std::string>&) override { return std::nullopt; }
  MonitorStatus status() const override {
    ++reads;
    return PlatformMonitor::status();
  }
  mutable int reads = 0;
};

TEST(RecheckingMonitor, SamplesBetweenRechecksDoNotReadTheBackendsStatus) {
  Fixture fx;
  auto counting = std::make_shared<CountingMonitor>();
  fx.factory->next = {counting};
  auto monitor = fx.make();
  for (int i = 0; i < 100; ++i) {
    fx.now += 500ms;
    (void)monitor->get_frontmost_app();
    (void)monitor->get_idle_time_seconds();
  }
  // 50 s of samples: none was due.
  EXPECT_EQ(counting->reads, 0);
  fx.now += 10s;
  (void)monitor->get_frontmost_app();
  EXPECT_EQ(counting->reads, 1);
  (void)monitor->get_frontmost_app();
  EXPECT_EQ(counting->reads, 1);
  EXPECT_EQ(fx.factory->calls, 1);
}

TEST(RecheckingMonitor, ARecheckOnRequestDoesNotWaitForTheMinute) {
  Fixture fx;
  fx.factory->next = {std::make_shared<UnavailableMonitor>("linux-wayland", needs_extension()),
                      std::make_shared<ReadyMonitor>("Files")};
  auto monitor = fx.make();
  fx.now += 2s;
  monitor->recheck();
  EXPECT_EQ(fx.factory->calls, 2);
  EXPECT_TRUE(monitor->status().ready());
  EXPECT_EQ(monitor->get_frontmost_app()->app_name, "Files");
}

TEST(RecheckingMonitor, TheLoopsWatchMovesToTheNewBackendAndHearsOfTheSwap) {
  Fixture fx;
  auto ready = std::make_shared<ReadyMonitor>("Firefox");
  fx.factory->next = {std::make_shared<UnavailableMonitor>("linux-wayland", "nothing here"), ready};
  auto monitor = fx.make();
  std::atomic<int> woken{0};
  auto handle = monitor->watch_changes([&] { ++woken; });
  fx.now += 60s;
  (void)monitor->get_frontmost_app();
  // Told once at the swap, so the loop samples the new backend at once...
  EXPECT_EQ(woken.load(), 1);
  // ...and the new backend's own changes reach it.
  ASSERT_TRUE(ready->watcher);
  ready->watcher();
  EXPECT_EQ(woken.load(), 2);
  // Dropping the loop's handle drops the backend's watch too.
  handle.reset();
  EXPECT_TRUE(ready->watch_alive.expired());
}

TEST(RecheckingMonitor, TheSameFailureAgainKeepsTheBackendThatRuns) {
  Fixture fx;
  auto first = std::make_shared<UnavailableMonitor>("linux-wayland", "KWin's script did not load");
  auto other = std::make_shared<UnavailableMonitor>(
      "linux-wayland", MonitorStatus{"kwin", MonitorStatus::State::unavailable, "KWin's script did not load", {}, {}});
  fx.factory->next = {first, std::make_shared<UnavailableMonitor>("linux-wayland", "KWin's script did not load"),
                      other};
  auto monitor = fx.make();
  fx.now += 60s;
  (void)monitor->status();
  EXPECT_EQ(monitor->current(), first);
  // A different answer (here: another backend named) replaces it, so the
  // setup screen shows what is true now.
  fx.now += 60s;
  (void)monitor->status();
  EXPECT_EQ(monitor->current(), other);
  EXPECT_EQ(monitor->status().backend, "kwin");
}

}  // namespace
}  // namespace quorvin::telemetry
