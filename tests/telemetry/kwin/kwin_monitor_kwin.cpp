// The KDE Plasma probe and app control against a real headless KWin (started
// by scripts/with-kwin) with GTK 3 windows as the user's applications and
// desktop entries in a private XDG_DATA_DIRS.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>
#include <nlohmann/json.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "telemetry/app_control.h"
#include "telemetry/platform/factory.h"
#include "telemetry/platform/kwin_idle.h"
#include "telemetry/platform/kwin_monitor.h"
#include "telemetry/platform/process_runner.h"
#include "telemetry/telemetry_emitter.h"
#include "telemetry/telemetry_monitor.h"
#include "support/clock.h"
#include "support/event_sink.h"
#include "telemetry/wayland_test_support.h"

extern char** environ;

namespace quorvin::telemetry {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAreArray;
using namespace wayland_testing;

constexpr auto kDeadline = 10s;

// The data folders the session had before a test pointed XDG_DATA_DIRS at
// its own desktop entries: GTK needs the shared MIME database from them to
// draw a window at all.
std::string& session_data_dirs() {
  static std::string dirs = [] {
    const char* value = std::getenv("XDG_DATA_DIRS");
    return std::string(value != nullptr && *value != '\0' ? value : "/usr/local/share:/usr/share");
  }();
  return dirs;
}

// A GTK window with its own app id and title; closed when it goes out of
// scope. With a `commands` FIFO, "title <text>" lines written to it retitle
// the window.
class Window : public ChildProgram {
 public:
  Window(const std::string& app_id, const std::string& title, const fs::path& commands = {})
      : ChildProgram(args(app_id, title, commands), false, Environment().get()) {}

 private:
  static std::vector<std::string> args(const std::string& app_id, const std::string& title, const fs::path& commands) {
    std::vector<std::string> args = {QUORVIN_KWIN_TEST_CLIENT, "--app-id", app_id, "--title", title};
    if (!commands.empty()) {
      args.push_back("--commands");
      args.push_back(commands.string());
    }
    return args;
  }
  // This process's environment with the session's XDG_DATA_DIRS back; lives
  // until the spawn has copied it.
  class Environment {
   public:
    Environment() {
      for (char** e = environ; *e != nullptr; ++e) {
        if (std::string(*e).rfind("XDG_DATA_DIRS=", 0) != 0) text_.emplace_back(*e);
      }
      text_.push_back("XDG_DATA_DIRS=" + session_data_dirs());
      for (auto& e : text_) pointers_.push_back(e.data());
      pointers_.push_back(nullptr);
    }
    char* const* get() { return pointers_.data(); }

   private:
    std::vector<std::string> text_;
    std::vector<char*> pointers_;
  };
};

// Calls KWin's scripting the way any session-bus client can.
tl::expected<std::string, std::string> kwin_scripting(const std::string& method, const std::vector<std::string>& args) {
  std::vector<std::string> command = {"dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin", "/Scripting",
                                      "org.kde.kwin.Scripting." + method};
  for (const auto& a : args) command.push_back("string:" + a);
  PosixProcessRunner runner;
  auto out = runner.run(command, 10s);
  if (!out) return tl::unexpected<std::string>(out.error());
  if (!out->success()) return tl::unexpected<std::string>(out->stderr_text);
  return out->stdout_text;
}

class KWinProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("WAYLAND_DISPLAY"), nullptr) << "run under scripts/with-kwin";
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under scripts/with-kwin";
    (void)session_data_dirs();
    ASSERT_TRUE(entries_.create("quorvin-kwin"));
    dir_ = entries_.dir();

    KWinWatchOptions options;
    options.script = QUORVIN_KWIN_WATCH_SCRIPT;
    auto connected = KWinDesktop::connect(options);
    ASSERT_TRUE(connected) << connected.error();
    desktop_ = *connected;
    resolver_ = std::make_shared<AppResolver>();
    monitor_ = std::make_unique<KWinMonitor>(desktop_, resolver_);
    auto desktop = desktop_;
    control_ = std::make_unique<KWinAppControl>(
        [desktop]() -> tl::expected<std::shared_ptr<KWinDesktop>, std::string> { return desktop; },
        std::make_shared<PosixProcessRunner>(), resolver_);
    changes_.attach(*monitor_);
  }

  void TearDown() override {
    changes_.detach();
    monitor_.reset();
    control_.reset();
    desktop_.reset();
    entries_.remove();
  }

  // Waits for pushed changes until `wanted` holds of the desktop or the
  // deadline passes.
  bool wait_for(const std::function<bool()>& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    for (;;) {
      const std::uint64_t seen = changes_.count();
      if (wanted()) return true;
      // A change that does not touch the front window (a window opened
      // behind) is not pushed, so look again now and then too.
      changes_.wait_past(seen, std::min(deadline, std::chrono::steady_clock::now() + 100ms));
      if (std::chrono::steady_clock::now() >= deadline) return wanted();
    }
  }

  // Samples after every pushed change until the front window is `name` with
  // `title`; answers the last sample.
  tl::expected<ActiveAppInfo, std::string> front_is(const std::string& name, const std::string& title) {
    tl::expected<ActiveAppInfo, std::string> sample = tl::unexpected<std::string>("not sampled");
    wait_for([&] {
      sample = monitor_->get_frontmost_app();
      return sample && sample->app_name == name && sample->window_title == title;
    });
    return sample;
  }

  // The window with this caption, once KWin has reported it.
  std::optional<KWinWindow> window_titled(const std::string& caption) {
    std::optional<KWinWindow> found;
    wait_for([&] {
      for (const auto& w : desktop_->windows()) {
        if (w.caption == caption) found = w;
      }
      return found.has_value();
    });
    return found;
  }

  // Whether KWin has reported a window with each caption. A window that
  // maps late can take the focus from one activated before it, so tests with
  // several windows wait for all of them first.
  bool mapped(const std::vector<std::string>& captions) {
    for (const auto& caption : captions) {
      if (!window_titled(caption)) return false;
    }
    return true;
  }

  // Asks KWin to bring the window with `caption` forward, by a one-shot
  // script of the test's own, independent of the watch's commands.
  void ask_to_activate(const std::string& caption) {
    ASSERT_TRUE(window_titled(caption)) << "no window titled " << caption;
    const std::string name = "quorvin-test-activate-" + std::to_string(++scripts_);
    const fs::path file = dir_ / (name + ".js");
    std::ofstream(file) << "var list = workspace.windowList ? workspace.windowList() : workspace.clientList();\n"
                        << "for (var i = 0; i < list.length; i++) {\n"
                        << "  if (list[i].caption === " << nlohmann::json(caption).dump() << ") {\n"
                        << "    if (workspace.windowList) workspace.activeWindow = list[i];\n"
                        << "    else workspace.activeClient = list[i];\n"
                        << "  }\n}\n";
    ASSERT_TRUE(kwin_scripting("loadScript", {file.string(), name}));
    ASSERT_TRUE(kwin_scripting("start", {}));
    (void)kwin_scripting("unloadScript", {name});
  }

  // Activates the window and waits until KWin says it is active. KWin passes
  // over an activation of a window it has reported but not shown yet, and
  // gives a window the focus once it is shown, which can come after an
  // activation of another; so the activation is asked again while another
  // window holds the focus. A switch a test checks is still the one KWin
  // reports: the wait is on the watch's own pushed changes.
  void activate_by_caption(const std::string& caption) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
      ask_to_activate(caption);
      const auto ask_again = std::min(deadline, std::chrono::steady_clock::now() + 1s);
      for (;;) {
        const std::uint64_t seen = changes();
        auto active = desktop_->active();
        if (active && active->caption == caption) return;
        if (!changes_.wait_past(seen, ask_again)) break;
      }
    }
    ADD_FAILURE() << "the window titled " << caption << " never came to the front";
  }

  std::uint64_t changes() { return changes_.count(); }

  PrivateDesktopEntries entries_;
  fs::path dir_;
  std::shared_ptr<KWinDesktop> desktop_;
  std::shared_ptr<AppResolver> resolver_;
  std::unique_ptr<KWinMonitor> monitor_;
  std::unique_ptr<KWinAppControl> control_;
  ChangeCounter changes_;
  int scripts_ = 0;
};

TEST_F(KWinProbe, ASwitchIsPushedAndNamedByTheDesktopEntry) {
  Window alpha("quorvin.test.alpha", "alpha one");
  Window beta("quorvin-test-beta", "beta one");
  ASSERT_TRUE(mapped({"alpha one", "beta one"}));
  activate_by_caption("alpha one");
  auto front = front_is("Alpha Notes", "alpha one");
  ASSERT_THAT(front, IsApp("Alpha Notes", "alpha one"));
  EXPECT_EQ(front->bundle_id, "quorvin.test.alpha.desktop");

  const std::uint64_t before = changes();
  activate_by_caption("beta one");
  ASSERT_TRUE(changes_.wait_past(before, kDeadline)) << "the switch was not pushed";
  // KWin may first say that nothing is active (alpha lost the focus), then
  // that beta is.
  auto beta_sample = front_is("Beta Board", "beta one");
  ASSERT_THAT(beta_sample, IsApp("Beta Board", "beta one"));
  EXPECT_EQ(beta_sample->bundle_id, "beta-board.desktop");
  // KWin knows each window's process.
  EXPECT_EQ(desktop_->active()->pid, static_cast<std::uint32_t>(beta.pid()));
  EXPECT_THAT(desktop_->kwin_version(), ::testing::AnyOf(5, 6));
}

TEST_F(KWinProbe, ATitleChangeOfTheFrontWindowIsPushed) {
  const fs::path fifo = dir_ / "commands";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Window alpha("quorvin.test.alpha", "draft", fifo);
  activate_by_caption("draft");
  ASSERT_THAT(front_is("Alpha Notes", "draft"), IsApp("Alpha Notes", "draft"));
  const std::uint64_t before = changes();
  {
    std::ofstream(fifo) << "title final chapter\n";
  }
  ASSERT_TRUE(changes_.wait_past(before, kDeadline)) << "the rename was not pushed";
  EXPECT_THAT(front_is("Alpha Notes", "final chapter"), IsApp("Alpha Notes", "final chapter"));
}

TEST_F(KWinProbe, TwoWindowsOfOneAppAreTwoWindows) {
  Window first("quorvin.test.alpha", "first");
  Window second("quorvin.test.alpha", "second");
  ASSERT_TRUE(mapped({"first", "second"}));
  activate_by_caption("second");
  ASSERT_THAT(front_is("Alpha Notes", "second"), IsApp("Alpha Notes", "second"));
  // The second window losing focus to the first of the same app must be
  // seen: keyed by the window, not by the app.
  activate_by_caption("first");
  ASSERT_THAT(front_is("Alpha Notes", "first"), IsApp("Alpha Notes", "first"));
  activate_by_caption("second");
  ASSERT_THAT(front_is("Alpha Notes", "second"), IsApp("Alpha Notes", "second"));
  EXPECT_NE(window_titled("first")->handle, window_titled("second")->handle);
}

TEST_F(KWinProbe, ClosingTheFrontWindowIsSeen) {
  Window alpha("quorvin.test.alpha", "stays");
  Window beta("quorvin-test-beta", "goes");
  ASSERT_TRUE(mapped({"stays", "goes"}));
  activate_by_caption("stays");
  ASSERT_THAT(front_is("Alpha Notes", "stays"), IsApp("Alpha Notes", "stays"));
  activate_by_caption("goes");
  ASSERT_THAT(front_is("Beta Board", "goes"), IsApp("Beta Board", "goes"));
  beta.close();
  // The closed window is never the sample again: KWin brings the next one in
  // its focus chain forward.
  EXPECT_THAT(front_is("Alpha Notes", "stays"), IsApp("Alpha Notes", "stays"));
  alpha.close();
  ASSERT_TRUE(wait_for([&] { return desktop_->windows().empty(); }));
  auto nothing = monitor_->get_frontmost_app();
  EXPECT_FALSE(nothing) << "sampled " << nothing->app_name;
}

TEST_F(KWinProbe, AnAppWithoutADesktopEntryIsNamedByItsResourceClass) {
  Window stray("quorvin.test.unlisted", "loose ends");
  activate_by_caption("loose ends");
  auto front = front_is("quorvin.test.unlisted", "loose ends");
  ASSERT_THAT(front, IsApp("quorvin.test.unlisted", "loose ends"));
  EXPECT_EQ(front->bundle_id, std::nullopt);
}

TEST_F(KWinProbe, FocusAppActivatesTheAppsWindow) {
  Window alpha("quorvin.test.alpha", "alpha");
  Window beta("quorvin-test-beta", "beta");
  ASSERT_TRUE(mapped({"alpha", "beta"}));
  activate_by_caption("beta");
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

TEST_F(KWinProbe, FocusAppBringsBackTheAppsWindowUsedLast) {
  Window first("quorvin.test.alpha", "first");
  Window second("quorvin.test.alpha", "second");
  Window beta("quorvin-test-beta", "beta");
  ASSERT_TRUE(mapped({"first", "second", "beta"}));
  // Both orders, so that the window's id cannot be what picks it.
  for (const auto& [before, last] : {std::pair{"first", "second"}, std::pair{"second", "first"}}) {
    activate_by_caption(before);
    ASSERT_THAT(front_is("Alpha Notes", before), IsApp("Alpha Notes", before));
    activate_by_caption(last);
    ASSERT_THAT(front_is("Alpha Notes", last), IsApp("Alpha Notes", last));
    activate_by_caption("beta");
    ASSERT_THAT(front_is("Beta Board", "beta"), IsApp("Beta Board", "beta"));
    ASSERT_EQ(control_->focus_app("Alpha Notes").value_or(false), true);
    EXPECT_THAT(front_is("Alpha Notes", last), IsApp("Alpha Notes", last));
  }
}

TEST_F(KWinProbe, MinimizeAppHidesTheAppAndFocusBringsItBack) {
  Window alpha("quorvin.test.alpha", "alpha");
  Window beta("quorvin-test-beta", "beta");
  ASSERT_TRUE(mapped({"alpha", "beta"}));
  activate_by_caption("alpha");
  activate_by_caption("beta");
  ASSERT_THAT(front_is("Beta Board", "beta"), IsApp("Beta Board", "beta"));

  auto minimized = control_->minimize_app("Beta Board");
  ASSERT_TRUE(minimized) << minimized.error();
  EXPECT_EQ(*minimized, true);
  ASSERT_TRUE(wait_for([&] {
    auto w = window_titled("beta");
    return w && w->minimized;
  })) << "KWin does not report beta minimised";
  // Something else is in front now, not the hidden window.
  EXPECT_TRUE(wait_for([&] {
    auto sample = monitor_->get_frontmost_app();
    return !sample || sample->app_name != "Beta Board";
  }));

  ASSERT_EQ(control_->focus_app("Beta Board").value_or(false), true);
  EXPECT_THAT(front_is("Beta Board", "beta"), IsApp("Beta Board", "beta"));
  EXPECT_FALSE(window_titled("beta")->minimized);

  auto none = control_->minimize_app("No Such App");
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, false);
}

// The loop's events, by name and application, in arrival order.
class Events final : public EventSink {
 public:
  void emit(const std::string& name, const Json& payload) override {
    if (name == "telemetry:event") return;
    std::string app;
    if (payload.contains("appInfo") && payload["appInfo"].is_object()) app = payload["appInfo"].value("appName", "");
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.push_back(name + " " + app);
    changed_.notify_all();
  }
  // Waits until `count` events came; answers them all.
  std::vector<std::string> wait(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, kDeadline, [&] { return seen_.size() >= count; });
    return seen_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> seen_;
};

TEST_F(KWinProbe, TheLoopIsWokenBySwitchesAndEmitsTheTicksEvents) {
  Window alpha("quorvin.test.alpha", "alpha");
  Window beta("quorvin-test-beta", "beta");
  ASSERT_TRUE(mapped({"alpha", "beta"}));
  activate_by_caption("alpha");
  ASSERT_THAT(front_is("Alpha Notes", "alpha"), IsApp("Alpha Notes", "alpha"));

  SystemClock clock;
  Events events;
  auto emitter = std::make_shared<TelemetryEventEmitter>(clock);
  emitter->set_app_handle(&events);
  auto probe = std::make_shared<KWinMonitor>(desktop_, resolver_);
  TelemetryMonitor loop(emitter, probe, "linux-wayland");
  TelemetryConfig config;
  config.whitelisted_apps = {"Alpha Notes"};
  // A period far beyond the deadline: only the pushed switch can make the
  // loop look again in time.
  config.poll_interval_ms = 600000;
  loop.start_session("kwin-session", config);
  ASSERT_THAT(events.wait(3), ElementsAreArray({"telemetry:session-start ", "telemetry:app-switch Alpha Notes",
                                                "telemetry:return-to-whitelisted Alpha Notes"}));
  activate_by_caption("beta");
  auto seen = events.wait(5);
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[3], "telemetry:app-switch Beta Board");
  EXPECT_EQ(seen[4], "telemetry:non-whitelisted-app Beta Board");
  activate_by_caption("alpha");
  seen = events.wait(7);
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_EQ(seen[5], "telemetry:app-switch Alpha Notes");
  EXPECT_EQ(seen[6], "telemetry:return-to-whitelisted Alpha Notes");
  loop.stop_session();
}

// KWin's virtual backend has no input devices; the fake-input program that
// scripts/with-kwin --fake-input lets in moves the pointer.
bool inject_input() {
  PosixProcessRunner runner;
  auto out = runner.run({QUORVIN_KWIN_FAKE_INPUT}, 10s);
  return out && out->success();
}

TEST_F(KWinProbe, IdleTimeCountsFromTheLastInputAndResetsOnInput) {
  std::mutex clock_mutex;
  auto now = std::chrono::steady_clock::now();
  auto idle = WaylandIdle::connect("", [&] {
    std::lock_guard<std::mutex> lock(clock_mutex);
    return now;
  });
  ASSERT_TRUE(idle) << idle.error();
  std::mutex mutex;
  std::condition_variable changed;
  auto watch = (*idle)->watch([&] {
    std::lock_guard<std::mutex> lock(mutex);
    changed.notify_all();
  });
  auto wait_idle = [&](bool wanted) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, kDeadline, [&] { return (*idle)->idle() == wanted; });
  };
  // Nothing touches the virtual seat, so KWin says idled after the
  // notification's timeout.
  ASSERT_TRUE(wait_idle(true)) << "KWin never reported the seat idle";
  EXPECT_EQ((*idle)->idle_seconds().value_or(99), 1u) << "the last input was one timeout before idled";
  {
    std::lock_guard<std::mutex> lock(clock_mutex);
    now += 5s;
  }
  EXPECT_EQ((*idle)->idle_seconds().value_or(99), 6u);

  // The probe answers the same through its idle source.
  KWinMonitor probe(desktop_, resolver_, nullptr, [&] { return (*idle)->idle_seconds(); });
  EXPECT_EQ(probe.get_idle_time_seconds().value_or(99), 6u);

  const bool injected = inject_input();
  if (!injected && desktop_->kwin_version() == 6) {
    // KWin 6.3 (Debian 13) did not offer its fake-input protocol to the
    // entry scripts/with-kwin writes, and its virtual backend has no other
    // input: the reset on input is shown under KWin 5.27 only.
    GTEST_SKIP() << "KWin 6 offered no fake input to " << QUORVIN_KWIN_FAKE_INPUT;
  }
  ASSERT_TRUE(injected) << "KWin offered no fake input to " << QUORVIN_KWIN_FAKE_INPUT;
  ASSERT_TRUE(wait_idle(false)) << "input did not end the idle time";
  EXPECT_EQ((*idle)->idle_seconds().value_or(99), 0u);
  EXPECT_EQ(probe.get_idle_time_seconds().value_or(99), 0u);
}

// Another program on the bus talking to the watch's object as if it were
// KWin's script.
GVariant* call_watch_as_stranger(const char* method, GVariant* args, GError** error) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error);
  if (bus == nullptr) return nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, kKWinWatchService, kKWinWatchPath, kKWinWatchInterface, method,
                                                args, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, error);
  g_object_unref(bus);
  return reply;
}

TEST_F(KWinProbe, ReportsFromAnyoneButKWinAreRefused) {
  Window alpha("quorvin.test.alpha", "real");
  activate_by_caption("real");
  ASSERT_THAT(front_is("Alpha Notes", "real"), IsApp("Alpha Notes", "real"));

  const std::string forged =
      R"({"kwin":5,"active":"{forged}","windows":[{"handle":"{forged}","resourceClass":"quorvin-test-beta","caption":"made up"}]})";
  GError* error = nullptr;
  GVariant* reply = call_watch_as_stranger("Report", g_variant_new("(s)", forged.c_str()), &error);
  ASSERT_EQ(reply, nullptr) << "a stranger's report was accepted";
  EXPECT_TRUE(g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED)) << error->message;
  g_clear_error(&error);
  // Nor may a stranger answer for a command script.
  reply = call_watch_as_stranger("CommandDone", g_variant_new("(s)", R"({"id":1,"found":true,"active":true})"), &error);
  ASSERT_EQ(reply, nullptr);
  g_clear_error(&error);

  EXPECT_EQ(desktop_->refused_calls(), 2u);
  EXPECT_THAT(monitor_->get_frontmost_app(), IsApp("Alpha Notes", "real"));
  for (const auto& w : desktop_->windows()) EXPECT_NE(w.caption, "made up");
  // The script still takes commands afterwards.
  EXPECT_EQ(control_->focus_app("Alpha Notes").value_or(false), true);
}

TEST(KWinScript, AMissingScriptIsExplainedWithItsPath) {
  KWinWatchOptions options;
  options.script = "/nonexistent/quorvin/kwin/quorvin-watch.js";
  auto connected = KWinDesktop::connect(options);
  ASSERT_FALSE(connected);
  EXPECT_THAT(connected.error(), ::testing::HasSubstr("/nonexistent/quorvin/kwin/quorvin-watch.js"));
  EXPECT_THAT(connected.error(), ::testing::HasSubstr("missing"));
}

TEST(KWinScript, AScriptThatFailsToRunIsExplainedAndUnloaded) {
  const fs::path dir = make_temp_dir("quorvin-kwin-broken");
  ASSERT_FALSE(dir.empty());
  const fs::path broken = dir / "quorvin-watch.js";
  std::ofstream(broken) << "this is not javascript (\n";
  KWinWatchOptions options;
  options.script = broken;
  options.plugin_name = "quorvin-watch-broken";
  options.first_report_timeout = 1500ms;
  auto connected = KWinDesktop::connect(options);
  ASSERT_FALSE(connected);
  EXPECT_THAT(connected.error(), ::testing::HasSubstr(broken.string()));
  EXPECT_THAT(connected.error(), ::testing::HasSubstr("never reported"));
  // And it is not left behind in KWin.
  auto loaded = kwin_scripting("isScriptLoaded", {"quorvin-watch-broken"});
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_THAT(*loaded, ::testing::HasSubstr("boolean false"));
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

TEST(KWinScript, TheScriptIsUnloadedWhenTheWatchEnds) {
  KWinWatchOptions options;
  options.script = QUORVIN_KWIN_WATCH_SCRIPT;
  auto connected = KWinDesktop::connect(options);
  ASSERT_TRUE(connected) << connected.error();
  EXPECT_THAT(kwin_scripting("isScriptLoaded", {"quorvin-watch"}).value_or(""), ::testing::HasSubstr("boolean true"));
  connected->reset();
  EXPECT_THAT(kwin_scripting("isScriptLoaded", {"quorvin-watch"}).value_or(""), ::testing::HasSubstr("boolean false"));
}

// Runs in a process of its own (see tests-telemetry.cmake): the program's
// shared watch keeps the bus name until the process ends.
TEST(KWinFactory, TheProgramsFactoryPicksKWinAndItsScriptNextToTheProgram) {
  const SessionOffer offer = current_session_offer();
  EXPECT_EQ(offer.bus_names.count(kKWinBusName), 1u);
  EXPECT_EQ(choose_backend(offer).backend, MonitorBackend::kwin);

  Window alpha("quorvin.test.unlisted", "via factory");
  auto probe = create_platform_monitor("linux-wayland");
  const MonitorStatus status = probe->status();
  EXPECT_EQ(status.backend, "kwin");
  ASSERT_TRUE(status.ready()) << status.explanation;
  EXPECT_EQ(probe->backend_name(), "kwin");
  // A fresh window is not always given the focus, so bring it forward
  // through the program's own app control.
  auto control = create_app_control("linux-wayland", std::make_shared<PosixProcessRunner>());
  bool focused = false;
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  while (!focused && std::chrono::steady_clock::now() < deadline) {
    focused = control->focus_app("quorvin.test.unlisted").value_or(false);
    if (!focused) std::this_thread::sleep_for(50ms);  // the window is still mapping
  }
  ASSERT_TRUE(focused);
  tl::expected<ActiveAppInfo, std::string> sample = tl::unexpected<std::string>("not sampled");
  while (std::chrono::steady_clock::now() < deadline) {
    sample = probe->get_frontmost_app();
    if (sample && sample->window_title == "via factory") break;
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(sample) << sample.error();
  EXPECT_EQ(sample->app_name, "quorvin.test.unlisted");
  EXPECT_EQ(sample->window_title, "via factory");
}

}  // namespace
}  // namespace quorvin::telemetry
