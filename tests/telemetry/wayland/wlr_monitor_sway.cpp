// The wlroots probe and app control against a real headless sway (started by
// scripts/with-sway) with foot terminals as the user's applications and
// desktop entries in a private XDG_DATA_DIRS.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "telemetry/platform/factory.h"
#include "telemetry/platform/process_runner.h"
#include "telemetry/platform/wlr_monitor.h"
#include "telemetry/wayland_test_support.h"

namespace quorvin::telemetry {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace wayland_testing;

constexpr auto kDeadline = 10s;

// A foot terminal with its own app id and title; closed when it goes out of
// scope. With a `retitle` FIFO, the first line written to it becomes the
// window's title (foot takes the title from the OSC 2 sequence).
class Terminal : public ChildProgram {
 public:
  Terminal(const std::string& app_id, const std::string& title, const fs::path& retitle = {})
      : ChildProgram({"foot", "--log-level=warning", "--app-id=" + app_id, "--title=" + title, "sh", "-c",
                      script(retitle)},
                     true, nullptr) {}

 private:
  static std::string script(const fs::path& retitle) {
    if (retitle.empty()) return "exec sleep 3000";
    return "read t < '" + retitle.string() + "'; printf '\\033]2;%s\\007' \"$t\"; exec sleep 3000";
  }
};

void swaymsg(const std::string& command) {
  PosixProcessRunner runner;
  auto out = runner.run({"swaymsg", command}, 10s);
  ASSERT_TRUE(out && out->success()) << "swaymsg " << command;
}

class SwayProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("WAYLAND_DISPLAY"), nullptr) << "run under scripts/with-sway";
    ASSERT_NE(std::getenv("SWAYSOCK"), nullptr) << "run under scripts/with-sway";
    ASSERT_TRUE(entries_.create("quorvin-sway"));
    dir_ = entries_.dir();

    auto connected = WlrDesktop::connect("", std::getenv("SWAYSOCK"));
    ASSERT_TRUE(connected) << connected.error();
    desktop_ = *connected;
    resolver_ = std::make_shared<AppResolver>();
    monitor_ = std::make_unique<WlrMonitor>(desktop_, resolver_);
    control_ = std::make_unique<WlrAppControl>(desktop_, std::make_shared<PosixProcessRunner>(), resolver_);
    changes_.attach(*monitor_);
  }

  void TearDown() override {
    changes_.detach();
    monitor_.reset();
    control_.reset();
    desktop_.reset();
    entries_.remove();
  }

  tl::expected<ActiveAppInfo, std::string> front_is(const std::string& name, const std::string& title) {
    return sample_until(
        *monitor_, changes_, [&](const ActiveAppInfo& a) { return a.app_name == name && a.window_title == title; },
        kDeadline);
  }

  std::uint64_t changes() { return changes_.count(); }

  PrivateDesktopEntries entries_;
  fs::path dir_;
  std::shared_ptr<WlrDesktop> desktop_;
  std::shared_ptr<AppResolver> resolver_;
  std::unique_ptr<WlrMonitor> monitor_;
  std::unique_ptr<WlrAppControl> control_;
  ChangeCounter changes_;
};

TEST_F(SwayProbe, ASwitchIsPushedAndNamedByTheDesktopEntryWithThePidFromTheIpc) {
  Terminal alpha("quorvin.test.alpha", "alpha one");
  ASSERT_THAT(front_is("Alpha Notes", "alpha one"), IsApp("Alpha Notes", "alpha one"));
  Terminal beta("quorvin-test-beta", "beta one");
  ASSERT_THAT(front_is("Beta Board", "beta one"), IsApp("Beta Board", "beta one"));

  // The protocol alone pushes the switch too, without sway's IPC (another
  // wlroots compositor), but then knows no pid.
  auto bare = WlrDesktop::connect("", "");
  ASSERT_TRUE(bare) << bare.error();
  ChangeCounter bare_changes;
  auto bare_watch = (*bare)->watch(bare_changes.counter());

  const std::uint64_t before = changes();
  swaymsg("[app_id=\"quorvin.test.alpha\"] focus");
  ASSERT_TRUE(changes_.wait_past(before, kDeadline)) << "the switch was not pushed";
  ASSERT_TRUE(bare_changes.wait_past(0, kDeadline)) << "the protocol did not push the switch";
  auto bare_front = (*bare)->active();
  ASSERT_TRUE(bare_front);
  EXPECT_EQ(bare_front->app_id, "quorvin.test.alpha");
  EXPECT_EQ(bare_front->pid, std::nullopt);
  bare_watch.reset();
  auto front = front_is("Alpha Notes", "alpha one");
  ASSERT_THAT(front, IsApp("Alpha Notes", "alpha one"));
  EXPECT_EQ(front->bundle_id, "quorvin.test.alpha.desktop");
  swaymsg("[app_id=\"quorvin-test-beta\"] focus");
  auto beta_sample = front_is("Beta Board", "beta one");
  ASSERT_THAT(beta_sample, IsApp("Beta Board", "beta one"));
  EXPECT_EQ(beta_sample->bundle_id, "beta-board.desktop");

  // The IPC's focus event may trail the protocol's by a moment.
  bool pid_seen = false;
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  while (!pid_seen && std::chrono::steady_clock::now() < deadline) {
    auto active = desktop_->active();
    pid_seen = active && active->pid == static_cast<std::uint32_t>(beta.pid());
    if (!pid_seen) changes_.wait_past(changes(), deadline);
  }
  EXPECT_TRUE(pid_seen) << "the front window's pid is beta's foot";
}

TEST_F(SwayProbe, ATitleChangeOfTheFrontWindowIsPushed) {
  const fs::path fifo = dir_ / "retitle";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Terminal alpha("quorvin.test.alpha", "draft", fifo);
  ASSERT_THAT(front_is("Alpha Notes", "draft"), IsApp("Alpha Notes", "draft"));
  {
    std::ofstream(fifo) << "final chapter\n";
  }
  EXPECT_THAT(front_is("Alpha Notes", "final chapter"), IsApp("Alpha Notes", "final chapter"));
}

TEST_F(SwayProbe, TwoWindowsOfOneAppAreTwoWindows) {
  Terminal first("quorvin.test.alpha", "first");
  ASSERT_THAT(front_is("Alpha Notes", "first"), IsApp("Alpha Notes", "first"));
  Terminal second("quorvin.test.alpha", "second");
  ASSERT_THAT(front_is("Alpha Notes", "second"), IsApp("Alpha Notes", "second"));
  // The first window losing focus to the second must not leave the app
  // without a front window, whatever order the two notices come in.
  swaymsg("[title=\"^first$\"] focus");
  ASSERT_THAT(front_is("Alpha Notes", "first"), IsApp("Alpha Notes", "first"));
  swaymsg("[title=\"^second$\"] focus");
  ASSERT_THAT(front_is("Alpha Notes", "second"), IsApp("Alpha Notes", "second"));
  ASSERT_TRUE(desktop_->sync(kDeadline));
  auto settled = monitor_->get_frontmost_app();
  EXPECT_THAT(settled, IsApp("Alpha Notes", "second"));
}

TEST_F(SwayProbe, ClosingTheFrontWindowBringsTheNextOneForward) {
  Terminal alpha("quorvin.test.alpha", "stays");
  ASSERT_THAT(front_is("Alpha Notes", "stays"), IsApp("Alpha Notes", "stays"));
  Terminal beta("quorvin-test-beta", "goes");
  ASSERT_THAT(front_is("Beta Board", "goes"), IsApp("Beta Board", "goes"));
  beta.close();
  EXPECT_THAT(front_is("Alpha Notes", "stays"), IsApp("Alpha Notes", "stays"));
  alpha.close();
  // An empty workspace: no window is in front, and none is made up.
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  while (monitor_->get_frontmost_app() && std::chrono::steady_clock::now() < deadline) {
    changes_.wait_past(changes(), deadline);
  }
  ASSERT_TRUE(desktop_->sync(kDeadline));
  EXPECT_FALSE(monitor_->get_frontmost_app());
  EXPECT_TRUE(desktop_->toplevels().empty());
}

TEST_F(SwayProbe, AnAppWithoutADesktopEntryIsNamedByItsAppId) {
  Terminal stray("quorvin.test.unlisted", "loose ends");
  auto front = front_is("quorvin.test.unlisted", "loose ends");
  ASSERT_THAT(front, IsApp("quorvin.test.unlisted", "loose ends"));
  EXPECT_EQ(front->bundle_id, std::nullopt);
}

TEST_F(SwayProbe, FocusAppActivatesTheAppsWindow) {
  Terminal alpha("quorvin.test.alpha", "alpha");
  ASSERT_THAT(front_is("Alpha Notes", "alpha"), IsApp("Alpha Notes", "alpha"));
  Terminal beta("quorvin-test-beta", "beta");
  ASSERT_THAT(front_is("Beta Board", "beta"), IsApp("Beta Board", "beta"));

  auto focused = control_->focus_app("Alpha Notes");
  ASSERT_TRUE(focused) << focused.error();
  EXPECT_EQ(*focused, true);
  EXPECT_THAT(front_is("Alpha Notes", "alpha"), IsApp("Alpha Notes", "alpha"));

  // By the desktop id too, as the setup lists name it.
  ASSERT_EQ(control_->focus_app("beta-board.desktop").value_or(false), true);
  EXPECT_THAT(front_is("Beta Board", "beta"), IsApp("Beta Board", "beta"));

  auto nothing = control_->focus_app("No Such App");
  ASSERT_TRUE(nothing);
  EXPECT_EQ(*nothing, false);
}

TEST_F(SwayProbe, MinimizeAppSaysSwayHasNoMinimisedState) {
  Terminal beta("quorvin-test-beta", "beta");
  ASSERT_THAT(front_is("Beta Board", "beta"), IsApp("Beta Board", "beta"));

  auto minimized = control_->minimize_app("Beta Board");
  ASSERT_FALSE(minimized) << "sway cannot minimise, so success would be a lie";
  EXPECT_NE(minimized.error().find("no minimised state"), std::string::npos) << minimized.error();
  // And indeed nothing moved.
  EXPECT_THAT(monitor_->get_frontmost_app(), IsApp("Beta Board", "beta"));

  auto none = control_->minimize_app("Alpha Notes");
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, false);
}

TEST_F(SwayProbe, TheProgramsFactoryPicksTheWlrootsBackendUnderSway) {
  const SessionOffer offer = current_session_offer();
  EXPECT_TRUE(offer.wayland_connected);
  EXPECT_EQ(offer.wayland_globals.count(kWlrToplevelManager), 1u);
  EXPECT_EQ(choose_backend(offer).backend, MonitorBackend::wlroots);

  Terminal alpha("quorvin.test.alpha", "via factory");
  ASSERT_THAT(front_is("Alpha Notes", "via factory"), IsApp("Alpha Notes", "via factory"));
  auto probe = create_platform_monitor("linux-wayland");
  auto sample = probe->get_frontmost_app();
  ASSERT_TRUE(sample) << sample.error();
  EXPECT_EQ(sample->app_name, "Alpha Notes");
  EXPECT_EQ(sample->window_title, "via factory");
  EXPECT_EQ(probe->backend_name(), "wlroots");
  EXPECT_TRUE(probe->status().ready());
  // The factory's probe reads idle time too (sway 1.7 through org_kde_kwin_idle,
  // later ones through ext_idle_notifier_v1).
  auto idle = probe->get_idle_time_seconds();
  EXPECT_TRUE(idle) << idle.error();
}

TEST_F(SwayProbe, IdleTimeGrowsWithoutInputAndStartsAgainAfterInput) {
  // The figure is read on an injected clock; only the compositor's own
  // idled/resumed events are waited for.
  std::atomic<std::int64_t> fake_ms{1'000'000};
  auto fake_now = [&] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(fake_ms.load())); };
  auto idle = WaylandIdle::connect("", fake_now);
  ASSERT_TRUE(idle) << idle.error();
  WlrMonitor monitor(desktop_, resolver_, nullptr, *idle);
  std::mutex mutex;
  std::condition_variable told;
  auto watch = (*idle)->watch([&] {
    std::lock_guard<std::mutex> lock(mutex);
    told.notify_all();
  });
  auto wait_idle = [&](bool wanted) {
    std::unique_lock<std::mutex> lock(mutex);
    return told.wait_for(lock, kDeadline, [&] { return (*idle)->idle() == wanted; });
  };

  // Nobody touches the headless seat: a second later sway says it is idle.
  ASSERT_TRUE(wait_idle(true)) << "sway never reported the seat idle";
  EXPECT_EQ(monitor.get_idle_time_seconds().value_or(999), 1u) << "the second of the notification's timeout";
  fake_ms += 5'000;
  EXPECT_EQ(monitor.get_idle_time_seconds().value_or(999), 6u);
  fake_ms += 60'000;
  EXPECT_EQ(monitor.get_idle_time_seconds().value_or(999), 66u);

  // Pointer motion is input: back to 0 at once...
  swaymsg("seat seat0 cursor move 10 10");
  ASSERT_TRUE(wait_idle(false)) << "the injected input did not resume the seat";
  EXPECT_EQ(monitor.get_idle_time_seconds().value_or(999), 0u);
  // ...and once quiet again the count starts from that input, not from before.
  ASSERT_TRUE(wait_idle(true));
  EXPECT_EQ(monitor.get_idle_time_seconds().value_or(999), 1u);
  watch.reset();
}

}  // namespace
}  // namespace quorvin::telemetry
