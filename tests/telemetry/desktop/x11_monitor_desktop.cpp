// The X11 probe, the monitor loop and app control against real windows. Run
// through scripts/with-xvfb; without a display every test skips.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/app_control.h"
#include "telemetry/desktop/desktop_support.h"
#include "telemetry/desktop_fixture.h"
#include "telemetry/platform/x11_app_control.h"
#include "telemetry/platform/x11_desktop.h"
#include "telemetry/platform/factory.h"
#include "telemetry/platform/x11_monitor.h"
#include "telemetry/telemetry_monitor.h"
#include "testing/test_support.h"

namespace quorvin::telemetry::desktop {
namespace {

using telemetry::testing::app_entry;
using telemetry::testing::write_entry;

// Drives the X11 probe, the monitor loop and app control against client windows on a live display.
// SetUp writes desktop entries into a temporary folder and builds the resolver that turns a
// window's class into an app name and entry id. A test then opens windows, makes one active
// through activate, and checks what the probe, loop or control reports. The window manager works
// asynchronously, so a test must wait for a change to be visible before it relies on it. Clients
// end with their scope, which keeps one test's windows out of the next.
class X11Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0') {
      GTEST_SKIP() << "no X display (run through scripts/with-xvfb)";
    }
    apps = dir.path() / "applications";
    write_entry(apps, "qv-editor.desktop", app_entry("Qv Editor", "qv-editor-bin %F", "StartupWMClass=QvEditor\n"));
    write_entry(apps, "qv-chat.desktop", app_entry("Qv Chat", "qv-chat-bin", "StartupWMClass=QvChat\n"));
    resolver = std::make_shared<AppResolver>(std::vector<std::filesystem::path>{apps});
  }

  // Waits twice: xdotool's --sync, then a separate connection that must read the window's id as
  // the active one. After that a sample has no excuse for showing the old window. A failed ASSERT
  // here leaves only this helper; the test itself goes on with the failure recorded.
  void activate(const TestWindow& w) {
    run_tool({"xdotool", "windowactivate", "--sync", w.id()});
    auto desktop = telemetry::X11Desktop::connect("");
    ASSERT_TRUE(desktop);
    ASSERT_TRUE(wait_until([&] {
      auto active = (*desktop)->active_window();
      return active && *active == w.window();
    }));
  }

  quorvin::testing::TempDir dir;
  std::filesystem::path apps;
  std::shared_ptr<AppResolver> resolver;
};

TEST_F(X11Desktop, ProbeReportsTheEntryNameIdAndTitle) {
  // The spaces around the title are there to be trimmed. This window sets no --net-title, so the
  // title has to come from WM_NAME.
  TestWindow editor(dir.path(), "editor", {"--class", "QvEditor", "--instance", "qveditor", "--title", "  main.cpp - Qv  "});
  // Carries both titles, with bytes beyond ASCII in the second; these must come through unchanged.
  TestWindow chat(dir.path(), "chat",
                  {"--class", "QvChat", "--title", "fallback", "--net-title", "Caf\xC3\xA9 \xE2\x98\x95 #general"});
  X11Monitor probe("", resolver);

  activate(editor);
  auto sample = probe.get_frontmost_app();
  ASSERT_TRUE(sample) << sample.error();
  EXPECT_EQ(sample->app_name, "Qv Editor");
  EXPECT_EQ(sample->bundle_id, "qv-editor.desktop");
  EXPECT_EQ(sample->window_title, "main.cpp - Qv");  // WM_NAME only, trimmed
  EXPECT_GT(sample->active_since, 0);

  activate(chat);
  sample = probe.get_frontmost_app();
  ASSERT_TRUE(sample);
  EXPECT_EQ(sample->app_name, "Qv Chat");
  EXPECT_EQ(sample->window_title, "Caf\xC3\xA9 \xE2\x98\x95 #general");  // _NET_WM_NAME wins

  // Has the same class as the chat window, so only the title handling differs. A _NET_WM_NAME of
  // spaces alone must count as missing.
  TestWindow blank(dir.path(), "blank", {"--class", "QvChat", "--title", "legacy name", "--net-title", "  "});
  activate(blank);
  sample = probe.get_frontmost_app();
  ASSERT_TRUE(sample);
  EXPECT_EQ(sample->window_title, "legacy name");  // a blank _NET_WM_NAME falls back
  EXPECT_EQ(probe.platform_name(), "linux-x11");
}

// While a watch runs, samples between switches answer from the last reading
// without asking the server; a sample taken the moment a switch is visible to
// any client must still see it, however soon, and never the window before.
TEST_F(X11Desktop, AWatchedProbeSeesEverySwitchAtTheNextSample) {
  TestWindow editor(dir.path(), "editor", {"--class", "QvEditor", "--title", "code"});
  TestWindow chat(dir.path(), "chat", {"--class", "QvChat", "--title", "chat"});
  X11Monitor probe("", resolver);
  // Atomic because the test reads it while the watch may be raising it. Declared before the watch,
  // so it also outlives the callback that refers to it.
  std::atomic<int> wakes{0};
  auto watch = probe.watch_changes([&] { ++wakes; });
  for (int round = 0; round < 15; ++round) {
    // Even rounds go to chat and odd ones to the editor, so each round switches and a stale answer
    // would carry the wrong name.
    const bool to_chat = round % 2 == 0;
    activate(to_chat ? chat : editor);
    // Sampled at once, with no retry: a wait here would hide a probe that answers from its last
    // reading after the switch.
    auto sample = probe.get_frontmost_app();
    ASSERT_TRUE(sample) << sample.error();
    EXPECT_EQ(sample->app_name, to_chat ? "Qv Chat" : "Qv Editor") << "round " << round;
    // Unchanged in between: the same answer again.
    auto again = probe.get_frontmost_app();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->app_name, sample->app_name) << "round " << round;
  }
  // Polled, since the samples above may be right before a wake has been delivered.
  EXPECT_TRUE(wait_until([&] { return wakes.load() > 0; }));
  // Letting go of the handle ends the watch.
  watch.reset();
  // Without the watch every sample reads the server again.
  activate(chat);
  auto sample = probe.get_frontmost_app();
  ASSERT_TRUE(sample);
  EXPECT_EQ(sample->app_name, "Qv Chat");
}

TEST_F(X11Desktop, UnmatchedAndBrokenWindowsGivePartialSamples) {
  // No entry has this class, so the class itself becomes the app name and there is no entry id.
  TestWindow stranger(dir.path(), "stranger", {"--class", "Stranger", "--title", " "});
  // Has neither a class to name it nor valid UTF-8 in its title. The name falls back to "Unknown",
  // and each of the two bad bytes becomes one replacement character, three bytes long in the
  // expected text.
  TestWindow bare(dir.path(), "bare", {"--no-class", "1", "--net-title", "bad \xFF\xFE bytes"});
  X11Monitor probe("", resolver);

  activate(stranger);
  auto sample = probe.get_frontmost_app();
  ASSERT_TRUE(sample);
  EXPECT_EQ(sample->app_name, "Stranger");
  EXPECT_EQ(sample->bundle_id, std::nullopt);
  EXPECT_EQ(sample->window_title, std::nullopt);  // only white space

  activate(bare);
  sample = probe.get_frontmost_app();
  ASSERT_TRUE(sample);
  EXPECT_EQ(sample->app_name, "Unknown");
  EXPECT_EQ(sample->window_title, "bad \xEF\xBF\xBD\xEF\xBF\xBD bytes");

  // A window id that no longer exists: every property is simply missing.
  auto desktop = telemetry::X11Desktop::connect("");
  ASSERT_TRUE(desktop);
  WindowFacts gone = (*desktop)->facts(0x3ffffff);
  EXPECT_FALSE(gone.title || gone.wm_class || gone.instance || gone.pid);
}

TEST_F(X11Desktop, XtermTitleComesFromWmName) {
  // Written after SetUp built the resolver, so the match below also needs the resolver to take in
  // an entry added later.
  write_entry(apps, "qv-term.desktop", app_entry("Qv Terminal", "qv-term", "StartupWMClass=QvTerm\n"));
  // xterm runs a plain program, not the user's shell: Debian's default
  // ~/.bashrc (and many others) retitles the window from its prompt, which
  // would make the title the test reads the user's, not ours. Its home here
  // has such a .bashrc, so that the test sees the same on every machine.
  pid_t pid = -1;
  // The instance name is for the search below, the class for the resolver, and -T sets the title
  // to be read. -e has to come last because xterm takes everything after it as the command.
  const char* argv[] = {"xterm", "-name", "qvterm", "-class", "QvTerm", "-T", "build: make -j2",
                        "-e", "sleep", "3600", nullptr};
  std::vector<std::string> env_text;
  // Copies the environment without the three variables that choose a shell and its startup files.
  // HOME and SHELL are set anew below; ENV stays unset.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    if (!text.starts_with("HOME=") && !text.starts_with("SHELL=") && !text.starts_with("ENV=")) {
      env_text.emplace_back(text);
    }
  }
  {
    // The inner scope closes the file, so its text is written out before xterm starts.
    std::ofstream bashrc(dir.path() / ".bashrc");
    bashrc << "PROMPT_COMMAND='printf \"\\033]0;%s\\007\" \"retitled by .bashrc\"'\n";
  }
  env_text.push_back("HOME=" + dir.path().string());
  env_text.push_back("SHELL=/bin/bash");
  // Built only after the last push_back: the pointers lead into env_text's strings, which a
  // growing vector could move.
  std::vector<char*> env;
  for (auto& entry : env_text) env.push_back(entry.data());
  env.push_back(nullptr);
  ASSERT_EQ(posix_spawnp(&pid, "xterm", nullptr, nullptr, const_cast<char**>(argv), env.data()), 0);
  // Ends xterm and collects its exit on every way out of the test, including an ASSERT that
  // returns early. Without it the sleep would hold the window open for an hour.
  struct Reap {
    pid_t pid;
    ~Reap() {
      ::kill(pid, SIGTERM);
      int status;
      ::waitpid(pid, &status, 0);
    }
  } reap{pid};
  PosixProcessRunner runner;
  // --sync makes xdotool wait until a matching window exists; the 20 seconds bound that wait if
  // xterm never shows one.
  auto found = runner.run({"xdotool", "search", "--sync", "--classname", "qvterm"}, std::chrono::seconds(20));
  ASSERT_TRUE(found && found->success());
  // The search can print several ids, one per line; the first is used.
  std::string id = found->stdout_text.substr(0, found->stdout_text.find('\n'));
  run_tool({"xdotool", "windowactivate", "--sync", id});
  X11Monitor probe("", resolver);
  // Waits on the app name only, so a wrong title fails the check below with its text instead of
  // running into a timeout.
  ASSERT_TRUE(wait_until([&] {
    auto sample = probe.get_frontmost_app();
    return sample && sample->app_name == "Qv Terminal";
  }));
  auto sample = probe.get_frontmost_app();
  EXPECT_EQ(sample->bundle_id, "qv-term.desktop");
  EXPECT_EQ(sample->window_title, "build: make -j2");
}

TEST_F(X11Desktop, NoActiveWindowPropertyIsAnErrorAndTheProbeRecovers) {
  TestWindow editor(dir.path(), "editor", {"--class", "QvEditor", "--title", "code"});
  activate(editor);
  X11Monitor probe("", resolver);
  // Shows that the probe works first, so the error below comes from the removed property and not
  // from a bad connection.
  ASSERT_TRUE(probe.get_frontmost_app());
  // Takes the property off the root window while the editor stays open. The probe must report that
  // and not repeat the window it last saw.
  run_tool({"xprop", "-root", "-remove", "_NET_ACTIVE_WINDOW"});
  auto missing = probe.get_frontmost_app();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "The window manager does not report an active window");
  // Activating a new window makes the window manager set the property again. The same probe object
  // is asked, so it has to recover without being rebuilt.
  TestWindow chat(dir.path(), "chat", {"--class", "QvChat", "--title", "chat"});
  activate(chat);
  auto back = probe.get_frontmost_app();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->app_name, "Qv Chat");
}

TEST_F(X11Desktop, IdleTimeGrowsWithoutInputAndDropsAfterIt) {
  X11Monitor probe("", resolver);
  // Input at the start brings the idle time down, so the wait below sees it grow from a known
  // point.
  run_tool({"xdotool", "mousemove", "100", "100"});
  ASSERT_TRUE(wait_until([&] {
    auto idle = probe.get_idle_time_seconds();
    return idle && *idle >= 1;
  }, std::chrono::seconds(15)));
  // A different position from the first, so the pointer really moves. The probe counts whole
  // seconds, so 0 means that less than one has passed since.
  run_tool({"xdotool", "mousemove", "300", "300"});
  auto idle = probe.get_idle_time_seconds();
  ASSERT_TRUE(idle);
  EXPECT_EQ(*idle, 0u);
}

TEST_F(X11Desktop, LoopReportsRealSwitches) {
  TestWindow editor(dir.path(), "editor", {"--class", "QvEditor", "--title", "code"});
  TestWindow chat(dir.path(), "chat", {"--class", "QvChat", "--title", "chat"});
  ManualClock clock(1'700'000'000'000);
  quorvin::testing::RecordingEventSink sink;
  auto emitter = std::make_shared<TelemetryEventEmitter>(clock);
  emitter->set_app_handle(&sink);
  // The loop turns when the test calls tick, so each tick's events can be compared exactly.
  auto pacer = std::make_shared<ManualPacer>();
  TelemetryMonitor monitor(emitter, std::make_shared<X11Monitor>("", resolver), "linux-x11", pacer);
  TelemetryConfig config;
  // Part of the name in lower case: it must match "Qv Editor" and not "Qv Chat".
  config.whitelisted_apps = {"editor"};
  monitor.start_session("desk-1", config);

  std::vector<std::string> kinds;
  // Returns the events since the last call as "name app" and empties the sink, so each comparison
  // covers one step. The general telemetry:event and events without an app are passed over.
  auto take = [&] {
    kinds.clear();
    for (const auto& [name, payload] : sink.events()) {
      if (name == "telemetry:event" || payload["appInfo"].is_null()) continue;
      kinds.push_back(name + " " + payload["appInfo"]["appName"].get<std::string>());
    }
    sink.clear();
    return kinds;
  };
  // Throws away what starting the session emitted; the app that was active then depends on the
  // display.
  take();
  activate(editor);
  pacer->tick();
  EXPECT_EQ(take(), (std::vector<std::string>{"telemetry:app-switch Qv Editor",
                                              "telemetry:return-to-whitelisted Qv Editor"}));
  activate(chat);
  pacer->tick();
  EXPECT_EQ(take(), (std::vector<std::string>{"telemetry:app-switch Qv Chat",
                                              "telemetry:non-whitelisted-app Qv Chat"}));
  // Nothing changed since the last tick, so neither the switch nor the warning may be repeated.
  pacer->tick();
  EXPECT_EQ(take(), std::vector<std::string>{});
  activate(editor);
  pacer->tick();
  EXPECT_EQ(take(), (std::vector<std::string>{"telemetry:app-switch Qv Editor",
                                              "telemetry:return-to-whitelisted Qv Editor"}));
  monitor.stop_session();
}

TEST_F(X11Desktop, FocusAppBringsTheWindowForward) {
  TestWindow editor(dir.path(), "editor", {"--class", "QvEditor", "--title", "code"});
  TestWindow chat(dir.path(), "chat", {"--class", "QvChat", "--title", "chat"});
  // Puts the other window in front first; otherwise the editor might already be active and the
  // focus call would prove nothing.
  activate(chat);
  X11AppControl control(create_process_runner(), "", resolver);
  EXPECT_EQ(control.focus_app("Qv Editor"), Result(true));
  auto desktop = telemetry::X11Desktop::connect("");
  ASSERT_TRUE(desktop);
  // A true answer does not yet mean that the window manager has switched, so the active window is
  // polled.
  EXPECT_TRUE(wait_until([&] {
    auto active = (*desktop)->active_window();
    return active && *active == editor.window();
  }));
  // By window class as well.
  EXPECT_EQ(control.focus_app("qvchat"), Result(true));
  EXPECT_TRUE(wait_until([&] {
    auto active = (*desktop)->active_window();
    return active && *active == chat.window();
  }));
  // Neither a window nor an entry has this name: the result is false, not an error.
  EXPECT_EQ(control.focus_app("No Such App"), Result(false));
}

TEST_F(X11Desktop, FocusAppLaunchesTheEntryWhenNoWindowIsOpen) {
  auto out = dir.path() / "launched.out";
  // The entry starts the test client itself, which writes its window id and pid to the out file.
  // %U stands for URLs; with none to open, nothing may be passed in its place.
  write_entry(apps, "qv-launch.desktop",
              app_entry("Qv Launch", std::string(QUORVIN_X11_TEST_CLIENT) + " --class QvLaunch --out " + out.string() + " %U",
                        "StartupWMClass=QvLaunch\n"));
  X11AppControl control(create_process_runner(), "", resolver);
  // No QvLaunch window exists, so true here means that the entry was launched.
  EXPECT_EQ(control.focus_app("Qv Launch"), Result(true));
  // The launched program runs on its own, so its output file is polled until the pid part appears.
  ASSERT_TRUE(wait_until([&] { return read_file(out).find("pid") != std::string::npos; }));
  std::istringstream line(read_file(out));
  std::string word;
  unsigned long window = 0;
  long pid = 0;
  // The line is a word, the window id, a word and the pid. The pid is needed because no TestWindow
  // owns this client, so the test has to end it itself.
  line >> word >> window >> word >> pid;
  EXPECT_GT(window, 0u);
  ::kill(static_cast<pid_t>(pid), SIGTERM);
}

TEST_F(X11Desktop, MinimizeAppIconifiesItsWindows) {
  TestWindow editor(dir.path(), "editor", {"--class", "QvEditor", "--title", "code"});
  TestWindow chat(dir.path(), "chat", {"--class", "QvChat", "--title", "chat"});
  activate(chat);
  X11AppControl control(create_process_runner(), "", resolver);
  EXPECT_EQ(control.minimize_app("Qv Chat"), Result(true));
  auto desktop = telemetry::X11Desktop::connect("");
  ASSERT_TRUE(desktop);
  // Iconifying is up to the window manager and may come after the call returns, so the state is
  // polled.
  EXPECT_TRUE(wait_until([&] { return (*desktop)->is_hidden(chat.window()); }));
  // Checked once chat is hidden, when a wrongly chosen editor window would have been asked to go
  // as well.
  EXPECT_FALSE((*desktop)->is_hidden(editor.window()));
  EXPECT_EQ(control.minimize_app("No Such App"), Result(false));
}

}  // namespace
}  // namespace quorvin::telemetry::desktop
