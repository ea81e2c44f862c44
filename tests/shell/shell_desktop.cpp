// The shell's GTK pieces against a real webview on an X display (run through
// scripts/with-xvfb): the page bridge, event delivery, the window host, the
// bundle scheme and navigation policy. The window shows a small test page
// embedded in this program instead of the UI bundle.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bridge/command_registry.h"
#include "shell/bundle_paths.h"
#include "shell/bundle_scheme.h"
#include "shell/gtk_window_host.h"
#include "shell/main_window.h"
#include "shell/page_bridge.h"
#include "shell/page_event_sink.h"

namespace quorvin::shell {
namespace {

using bridge::ArgType;
using bridge::Args;
using bridge::Dispatch;

// Runs the main loop until `done` holds; a generous bound only turns a hang
// into a failure.
bool run_until(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(30)) {
  auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    if (!g_main_context_pending(nullptr)) g_usleep(1000);
  }
  return true;
}

// Lets everything already queued on the main loop run.
void drain() {
  for (int i = 0; i < 200; ++i) {
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
}

class ShellDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs an X display: run under scripts/with-xvfb";
    main_ = create_main_window(nullptr, page_start());
    host_ = std::make_unique<GtkWindowHost>(main_.window, main_.view, [this] { windows_.set_main(nullptr); });
    windows_.set_main(host_.get());
    sink_ = std::make_unique<PageEventSink>(main_.view);
    page_bridge_ = std::make_unique<PageBridge>(main_.view, main_.window, windows_);
    g_signal_connect(main_.view, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent e, gpointer self) {
                       auto* test = static_cast<ShellDesktop*>(self);
                       if (e == WEBKIT_LOAD_COMMITTED) test->committed_.push_back(webkit_web_view_get_uri(view));
                       if (e == WEBKIT_LOAD_FINISHED) ++test->loads_finished_;
                     }),
                     this);
    gtk_widget_show_all(GTK_WIDGET(main_.window));
  }

  virtual PageStart page_start() { return PageStart::Load; }

  void TearDown() override {
    if (main_.window != nullptr) {
      page_bridge_->wait_for_async_commands();
      page_bridge_.reset();
      sink_.reset();
      gtk_widget_destroy(GTK_WIDGET(main_.window));
      host_.reset();
      drain();
    }
  }

  void wait_for_page() { ASSERT_TRUE(run_until([this] { return loads_finished_ > 0; })) << "the page did not load"; }

  // Evaluates `script` in the page and answers its value as JSON.
  Json eval(const std::string& script) {
    struct Outcome {
      bool done = false;
      Json value;
    } outcome;
    webkit_web_view_evaluate_javascript(
        main_.view, script.c_str(), -1, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
          auto* out = static_cast<Outcome*>(data);
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
          if (value != nullptr) {
            char* json = jsc_value_to_json(value, 0);
            out->value = json != nullptr ? Json::parse(json, nullptr, false) : Json();
            g_free(json);
            g_object_unref(value);
          } else {
            out->value = Json{{"evalError", error != nullptr ? error->message : "?"}};
            g_clear_error(&error);
          }
          out->done = true;
        },
        &outcome);
    EXPECT_TRUE(run_until([&] { return outcome.done; }));
    return outcome.value;
  }

  std::size_t replies() { return eval("window.__replies.length").get<std::size_t>(); }

  MainWindow main_;
  MainWindowDirectory windows_;
  std::unique_ptr<GtkWindowHost> host_;
  std::unique_ptr<PageEventSink> sink_;
  std::unique_ptr<PageBridge> page_bridge_;
  bridge::CommandRegistry registry_;
  std::vector<std::string> committed_;
  int loads_finished_ = 0;
};

TEST_F(ShellDesktop, CommandsSentBeforeStartUpWaitThenRunInArrivalOrder) {
  std::vector<std::string> ran;
  registry_.add("record", {{"value", ArgType::String}}, [&ran](const Args& args) -> Result {
    ran.push_back(args.string("value"));
    return args.string("value");
  });
  wait_for_page();
  eval(R"(for (const v of ["a", "b", "c"]) __post("quorvin", {cmd: "record", args: {value: v}}); 0)");
  drain();
  EXPECT_TRUE(ran.empty()) << "a command ran before start-up finished";
  EXPECT_EQ(replies(), 0u);

  page_bridge_->attach(registry_);
  ASSERT_TRUE(run_until([&] { return replies() == 3; }));
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(eval("window.__replies"), Json::parse(R"([{"ok":"a"},{"ok":"b"},{"ok":"c"}])"));
}

TEST_F(ShellDesktop, SyncCommandsRunOnTheMainThreadAsyncOnesOnAWorker) {
  const auto main_thread = std::this_thread::get_id();
  std::atomic<bool> sync_on_main{false};
  std::atomic<bool> async_on_main{true};
  registry_.add("sync_probe", {}, [&](const Args&) -> Result {
    sync_on_main = std::this_thread::get_id() == main_thread;
    return "sync";
  });
  registry_.add(
      "async_probe", {},
      [&](const Args&) -> Result {
        async_on_main = std::this_thread::get_id() == main_thread;
        return Json{{"from", "worker"}};
      },
      Dispatch::Async);
  page_bridge_->attach(registry_);
  wait_for_page();
  eval(R"(__post("quorvin", {cmd: "async_probe"}); __post("quorvin", {cmd: "sync_probe", args: {}}); 0)");
  ASSERT_TRUE(run_until([&] { return replies() == 2; }));
  EXPECT_TRUE(sync_on_main);
  EXPECT_FALSE(async_on_main);
  Json answers = eval("window.__replies");
  EXPECT_NE(std::find(answers.begin(), answers.end(), Json::parse(R"({"ok":{"from":"worker"}})")), answers.end());
  EXPECT_NE(std::find(answers.begin(), answers.end(), Json::parse(R"({"ok":"sync"})")), answers.end());
}

TEST_F(ShellDesktop, BadCallsAreAnsweredWithErrors) {
  registry_.add("needs_key", {{"key", ArgType::String}}, [](const Args&) -> Result { return nullptr; });
  page_bridge_->attach(registry_);
  wait_for_page();
  eval(R"(__post("quorvin", {cmd: "get_sessions", args: {}});
          __post("quorvin", {cmd: "needs_key", args: {key: 5}});
          __post("quorvin", "not an object");
          __post("quorvinShell", {op: "openExternal", url: "http://example.com"});
          __post("quorvinShell", {op: "selfDestruct"}); 0)");
  ASSERT_TRUE(run_until([&] { return replies() == 5; }));
  Json answers = eval("window.__replies");
  ASSERT_EQ(answers.size(), 5u);
  for (const Json& answer : answers) EXPECT_TRUE(answer.contains("error")) << answer.dump();
  EXPECT_NE(answers[0]["error"].get<std::string>().find("get_sessions"), std::string::npos);
  EXPECT_NE(answers[1]["error"].get<std::string>().find("key"), std::string::npos);
  EXPECT_EQ(answers[3]["error"], "Refusing to open a non-https address: http://example.com");
}

TEST_F(ShellDesktop, ShellChannelSetsAlwaysOnTop) {
  wait_for_page();
  eval(R"(__post("quorvinShell", {op: "setAlwaysOnTop", onTop: false}); 0)");
  ASSERT_TRUE(run_until([&] { return replies() == 1; }));
  EXPECT_EQ(eval("window.__replies[0]"), Json::parse(R"({"ok":null})"));
  EXPECT_EQ(*host_->is_always_on_top(), false);
}

TEST_F(ShellDesktop, EventsFromAnyThreadReachThePage) {
  wait_for_page();
  std::thread worker([this] {
    sink_->emit("telemetry:app-switch", Json{{"appName", "Firefox \"Nightly\""}, {"n", 1}});
    sink_->emit("telemetry:event", Json{{"n", 2}});
  });
  worker.join();
  sink_->emit("telemetry:session-end", nullptr);
  // A window title is outside input: quotes, a script-looking tail, a line separator
  // (a line break inside a JavaScript string literal), non-ASCII and a stray byte.
  sink_->emit("telemetry:tab-switch",
              Json{{"title", std::string("caf\xc3\xa9 \xe2\x80\xa8 \"); alert(1); // \xff")}, {"tabs", {1, 2}}});
  ASSERT_TRUE(run_until([&] { return eval("window.__events.length").get<int>() == 4; }));
  // Compared without regard to key order: the page's JSON engine owns that.
  EXPECT_EQ(nlohmann::json::parse(eval("window.__events").dump()),
            nlohmann::json::parse(R"([["telemetry:app-switch",{"appName":"Firefox \"Nightly\"","n":1}],
                                      ["telemetry:event",{"n":2}],["telemetry:session-end",null],
                                      ["telemetry:tab-switch",{"title":"caf\u00e9 \u2028 \"); alert(1); // \ufffd","tabs":[1,2]}]])"));
}

TEST_F(ShellDesktop, ScriptsAskedForBeforeTheLoadRunOnThePage) {
  ASSERT_EQ(loads_finished_, 0);
  ASSERT_TRUE(host_->eval_script("window.__early = document.title;"));
  wait_for_page();
  ASSERT_TRUE(run_until([&] { return eval("window.__early === undefined ? null : window.__early").is_string(); }));
  EXPECT_EQ(eval("window.__early"), "shell test page");
}

TEST_F(ShellDesktop, WindowHostSizesMovesAndReadsBack) {
  wait_for_page();
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(main_.window));
  // The suite also runs with GDK_SCALE=2, where reads must be twice the writes.
  if (const char* forced = g_getenv("GDK_SCALE")) {
    EXPECT_EQ(scale, std::atoi(forced));
  }
  ASSERT_TRUE(host_->set_size(500, 300));
  EXPECT_EQ(*host_->outer_size(), std::make_pair(500.0 * scale, 300.0 * scale));
  ASSERT_TRUE(host_->set_position(200, 150));
  EXPECT_EQ(*host_->outer_position(), std::make_pair(200.0 * scale, 150.0 * scale));
  // Once the window manager has applied both, reads come from the window itself.
  ASSERT_TRUE(run_until([&] {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(main_.window)), &frame);
    return frame.width == 500 && frame.height == 300 && frame.x == 200 && frame.y == 150;
  }));
  EXPECT_EQ(*host_->outer_size(), std::make_pair(500.0 * scale, 300.0 * scale));
  EXPECT_EQ(*host_->outer_position(), std::make_pair(200.0 * scale, 150.0 * scale));

  // The size limits hold whatever the page asks for.
  ASSERT_TRUE(host_->set_size(2000, 10));
  EXPECT_EQ(*host_->outer_size(), std::make_pair(800.0 * scale, 80.0 * scale));
  EXPECT_FALSE(host_->set_size(-5, 10));
  EXPECT_FALSE(host_->set_position(std::nan(""), 0));

  ASSERT_TRUE(host_->set_always_on_top(false));
  EXPECT_EQ(*host_->is_always_on_top(), false);
  ASSERT_TRUE(host_->set_shadow(false));
  EXPECT_FALSE(host_->shadow());
  // No mouse button is down: there is nothing to drag, and that is not an error.
  EXPECT_TRUE(host_->start_dragging());
}

TEST_F(ShellDesktop, WindowHostResizesAboutTheMiddleOfTheTopEdge) {
  wait_for_page();
  const auto frame_is = [&](int x, int y, int width, int height) -> ::testing::AssertionResult {
    GdkRectangle frame{};
    if (run_until([&] {
          gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(main_.window)), &frame);
          return frame.x == x && frame.y == y && frame.width == width && frame.height == height;
        }, std::chrono::seconds(10))) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the window is " << frame.width << " x " << frame.height << " at "
                                         << frame.x << ", " << frame.y;
  };
  // Everything stays on a screen scaled by 2 as well (960 x 540 logical pixels).
  ASSERT_TRUE(host_->set_size(320, 80));
  ASSERT_TRUE(host_->set_position(300, 40));
  ASSERT_TRUE(frame_is(300, 40, 320, 80));

  // Wider and taller, narrower again, and two sizes asked for before the first is applied:
  // the middle of the top edge (x 460) never moves.
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(main_.window));
  ASSERT_TRUE(host_->set_size(640, 400));
  EXPECT_EQ(*host_->outer_position(), std::make_pair(140.0 * scale, 40.0 * scale));
  EXPECT_TRUE(frame_is(140, 40, 640, 400));
  ASSERT_TRUE(host_->set_size(320, 80));
  EXPECT_TRUE(frame_is(300, 40, 320, 80));
  ASSERT_TRUE(host_->set_size(640, 400));
  ASSERT_TRUE(host_->set_size(420, 300));
  EXPECT_TRUE(frame_is(250, 40, 420, 300));
  // The window manager tells of the move first, with the old size, then of the resize; a
  // size asked for between the two notices is still centred on the same middle.
  ASSERT_TRUE(host_->set_size(320, 80));
  ASSERT_TRUE(frame_is(300, 40, 320, 80));
  ASSERT_TRUE(host_->set_size(640, 400));
  // The notice stands for one the window manager sends once the window is at its new place,
  // so it is given only when the X server shows it there (on a loaded machine the move can
  // take longer than the test's next line).
  ASSERT_TRUE(run_until([&] {
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(main_.window)), &frame);
    return frame.x == 140;
  }, std::chrono::seconds(10)));
  GdkEvent* moved = gdk_event_new(GDK_CONFIGURE);
  moved->configure.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(main_.window))));
  moved->configure.send_event = TRUE;
  moved->configure.x = 140;
  moved->configure.y = 40;
  moved->configure.width = 320;
  moved->configure.height = 80;
  gboolean handled = FALSE;
  g_signal_emit_by_name(main_.window, "configure-event", moved, &handled);
  gdk_event_free(moved);
  ASSERT_TRUE(host_->set_size(420, 300));
  EXPECT_TRUE(frame_is(250, 40, 420, 300));
  // A size beyond the limits is centred by the size the window gets.
  ASSERT_TRUE(host_->set_size(2000, 80));
  EXPECT_TRUE(frame_is(60, 40, 800, 80));
  // Where the user dragged the window is where the next resize starts from.
  ASSERT_TRUE(host_->set_position(100, 100));
  ASSERT_TRUE(frame_is(100, 100, 800, 80));
  ASSERT_TRUE(host_->set_size(320, 80));
  EXPECT_TRUE(frame_is(340, 100, 320, 80));
}

TEST_F(ShellDesktop, AClosedWindowIsNotFound) {
  wait_for_page();
  page_bridge_->wait_for_async_commands();
  gtk_widget_destroy(GTK_WIDGET(main_.window));
  EXPECT_EQ(windows_.find("main"), nullptr);
  EXPECT_FALSE(host_->outer_size());
  main_.window = nullptr;
  page_bridge_.reset();
  sink_.reset();
}

TEST_F(ShellDesktop, NavigationAwayFromTheBundleIsRefused) {
  wait_for_page();
  eval(R"(location.href = "https://example.com/"; 0)");
  eval(R"(window.open("https://example.com/popup"); 0)");
  // A navigation inside the bundle afterwards proves the refused ones had their turn.
  eval(R"(location.href = "quorvin://app/index.html?again"; 0)");
  ASSERT_TRUE(run_until([&] { return loads_finished_ == 2; }));
  EXPECT_EQ(committed_, (std::vector<std::string>{"quorvin://app/index.html", "quorvin://app/index.html?again"}));
}

TEST_F(ShellDesktop, TheBundleSchemeServesOnlyBundleFilesWithThePolicyHeader) {
  wait_for_page();
  eval(R"(window.__fetched = {};
          for (const path of ["./index.html", "./missing.js", "./%2e%2e/%2e%2e/etc/passwd"]) {
            fetch(path).then((r) => { __fetched[path] = {status: r.status, type: r.headers.get("content-type"),
                                                         csp: r.headers.get("content-security-policy")}; },
                             () => { __fetched[path] = "failed"; });
          } 0)");
  ASSERT_TRUE(run_until([&] { return eval("Object.keys(window.__fetched).length").get<int>() == 3; }));
  Json fetched = eval("window.__fetched");
  EXPECT_EQ(fetched["./index.html"]["status"], 200);
  EXPECT_EQ(fetched["./index.html"]["type"], "text/html");
  EXPECT_EQ(fetched["./index.html"]["csp"], kContentSecurityPolicy);
  EXPECT_EQ(fetched["./missing.js"], "failed");
  EXPECT_EQ(fetched["./%2e%2e/%2e%2e/etc/passwd"], "failed");
}

TEST_F(ShellDesktop, TheEngineSwitchesAreTheEnginesAloneAndTheUsersOwnStay) {
  // The compositing switch applies only where this WebKit draws uncomposited.
  for (const char* name : {"WEBKIT_DISABLE_COMPOSITING_MODE", "JSC_useDFGJIT"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(g_getenv(name), nullptr) << "the test's environment sets the switch";
  }
  set_engine_switches();
  EXPECT_STREQ(g_getenv("JSC_useDFGJIT"), "0");
  const bool compositing_switch = g_getenv("WEBKIT_DISABLE_COMPOSITING_MODE") != nullptr;
  if (compositing_switch) {
    EXPECT_STREQ(g_getenv("WEBKIT_DISABLE_COMPOSITING_MODE"), "1");
  }
  MainWindow second = create_main_window(nullptr);
  // Gone once the page's load has started: what the program starts does not inherit them.
  EXPECT_EQ(g_getenv("JSC_useDFGJIT"), nullptr);
  EXPECT_EQ(g_getenv("WEBKIT_DISABLE_COMPOSITING_MODE"), nullptr);
  gtk_widget_destroy(GTK_WIDGET(second.window));

  g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "0", TRUE);
  g_setenv("JSC_useDFGJIT", "1", TRUE);
  set_engine_switches();
  second = create_main_window(nullptr);
  EXPECT_STREQ(g_getenv("WEBKIT_DISABLE_COMPOSITING_MODE"), "0");
  EXPECT_STREQ(g_getenv("JSC_useDFGJIT"), "1");
  gtk_widget_destroy(GTK_WIDGET(second.window));
  g_unsetenv("WEBKIT_DISABLE_COMPOSITING_MODE");
  g_unsetenv("JSC_useDFGJIT");
  drain();
}

// The program's start: the load begins with the window, the page's document
// waits for the core's facts.
class HeldPage : public ShellDesktop {
 protected:
  PageStart page_start() override { return PageStart::Held; }
};

TEST_F(HeldPage, TheDocumentWaitsForTheReleaseAndFindsTheStartupScript) {
  WebKitWebContext* context = webkit_web_view_get_context(main_.view);
  // The web process launched and asked for the entry document.
  ASSERT_TRUE(run_until([&] { return held_bundle_requests(context) == 1; }));
  drain();
  EXPECT_TRUE(committed_.empty()) << "a held page committed a document";
  EXPECT_EQ(loads_finished_, 0);

  // What the page's own script finds already set, and whether the document had started.
  release_main_page(main_, "window.__startup = {posted: typeof window.__post, state: document.readyState};");
  EXPECT_EQ(held_bundle_requests(context), 0u);
  wait_for_page();
  EXPECT_EQ(committed_, (std::vector<std::string>{kEntryUri}));
  EXPECT_EQ(eval("window.__startup"), Json::parse(R"({"posted":"undefined","state":"loading"})"));

  // Later loads are not held, and a document loaded again finds no startup script.
  webkit_web_view_reload(main_.view);
  ASSERT_TRUE(run_until([&] { return loads_finished_ == 2; }));
  EXPECT_EQ(eval("window.__startup === undefined"), true);
  EXPECT_EQ(eval("typeof window.__post"), "function");
}

}  // namespace
}  // namespace quorvin::shell
