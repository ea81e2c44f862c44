// Handing the focus back after a capture, under a real headless sway started
// by scripts/with-sway: foot terminals are the user's windows, a GTK window of
// this test (on GTK's Wayland backend) stands for the bar, and the focus is
// read back from sway's own tree.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include "shell/capture_probe.h"
#include "shell/wayland_focus_return.h"
#include "telemetry/platform/factory.h"
#include "telemetry/platform/process_runner.h"

extern char** environ;

namespace quorvin::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kBarAppId = "quorvin-focus-test-bar";

class Terminal {
 public:
  explicit Terminal(const std::string& app_id) {
    std::vector<std::string> args = {"foot", "--log-level=warning", "--app-id=" + app_id, "--title=" + app_id,
                                     "sh", "-c", "exec sleep 3000"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "foot", nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  ~Terminal() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

 private:
  pid_t pid_ = -1;
};

std::optional<std::string> try_swaymsg(const std::vector<std::string>& args) {
  telemetry::PosixProcessRunner runner;
  std::vector<std::string> argv = {"swaymsg"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto out = runner.run(argv, 10s);
  if (!out || !out->success()) return std::nullopt;
  return out->stdout_text;
}

std::string swaymsg(const std::vector<std::string>& args) {
  auto out = try_swaymsg(args);
  EXPECT_TRUE(out) << "swaymsg " << args.back() << " failed";
  return out.value_or("");
}

// The app id of the window sway's tree marks focused; empty when none is.
std::string focused_in(const nlohmann::json& node) {
  if (node.value("focused", false) && node.contains("app_id") && node["app_id"].is_string()) {
    return node["app_id"].get<std::string>();
  }
  for (const char* key : {"nodes", "floating_nodes"}) {
    if (!node.contains(key)) continue;
    for (const auto& child : node[key]) {
      std::string found = focused_in(child);
      if (!found.empty()) return found;
    }
  }
  return "";
}

std::string focused_app_id() { return focused_in(nlohmann::json::parse(swaymsg({"-t", "get_tree"}), nullptr, false)); }

// Runs GTK's loop (the bar's window must answer the compositor) until `done`
// holds or ten seconds pass.
bool wait_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Each round waits for the compositor's next event or 20 ms, whichever is first.
    bool ticked = false;
    guint tick = g_timeout_add(20, [](gpointer flag) -> gboolean {
      *static_cast<bool*>(flag) = true;
      return G_SOURCE_REMOVE;
    }, &ticked);
    g_main_context_iteration(nullptr, TRUE);
    if (!ticked) g_source_remove(tick);
  }
  return true;
}

bool focused_is(const std::string& app_id) {
  return wait_until([&] { return focused_app_id() == app_id; });
}

class FocusReturnUnderSway : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The bar's window on the Wayland backend, named like the program's own.
    g_set_prgname(kBarAppId);
    gdk_set_allowed_backends("wayland");
    ready_ = gtk_init_check(nullptr, nullptr);
  }

  void SetUp() override {
    ASSERT_NE(std::getenv("SWAYSOCK"), nullptr) << "run under scripts/with-sway";
    ASSERT_TRUE(ready_) << "GTK found no Wayland display";
    // No desktop entries: applications are named by their app ids, and a
    // focus request for one without a window has nothing to launch.
    const char* base = std::getenv("TMPDIR");
    data_ = fs::path(base ? base : "/tmp") / ("focus-return-" + std::to_string(::getpid()));
    fs::create_directories(data_ / "applications");
    ::setenv("XDG_DATA_DIRS", data_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", data_.c_str(), 1);
    probe_ = telemetry::create_platform_monitor("linux-wayland");
    focus_return_ = WaylandFocusReturn::for_session(probe_);
    ASSERT_NE(focus_return_, nullptr);
  }

  void TearDown() override {
    if (bar_ != nullptr) gtk_widget_destroy(bar_);
    focus_return_.reset();
    probe_.reset();
    std::error_code ignored;
    fs::remove_all(data_, ignored);
  }

  // The bar takes the keyboard, as it does for a capture.
  void bar_takes_focus() {
    if (bar_ == nullptr) {
      bar_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
      gtk_window_set_title(GTK_WINDOW(bar_), "bar");
      gtk_widget_show_all(bar_);
    }
    // sway knows the window once its first frame is committed.
    ASSERT_TRUE(wait_until([&] { return try_swaymsg({std::string("[app_id=\"") + kBarAppId + "\"] focus"}).has_value(); }));
    ASSERT_TRUE(focused_is(kBarAppId)) << "focused: " << focused_app_id();
  }

  static inline bool ready_ = false;
  fs::path data_;
  std::shared_ptr<telemetry::PlatformMonitor> probe_;
  std::unique_ptr<WaylandFocusReturn> focus_return_;
  GtkWidget* bar_ = nullptr;
};

TEST_F(FocusReturnUnderSway, AfterTheCaptureTheWindowThatHadTheFocusHasItAgain) {
  // One at a time: sway focuses each new window as it maps.
  Terminal a("focus-test-a");
  ASSERT_TRUE(focused_is("focus-test-a")) << "focused: " << focused_app_id();
  Terminal b("focus-test-b");
  ASSERT_TRUE(focused_is("focus-test-b")) << "focused: " << focused_app_id();
  swaymsg({"[app_id=\"focus-test-a\"] focus"});
  ASSERT_TRUE(focused_is("focus-test-a"));

  // The sample the capture takes may come before the monitor has heard of the
  // switch: sway's own tree said so first.
  ASSERT_TRUE(wait_until([&] {
    focus_return_->remember();
    return focus_return_->remembered() == std::optional<std::string>("focus-test-a");
  })) << "remembered: " << focus_return_->remembered().value_or("(nothing)");

  bar_takes_focus();
  EXPECT_TRUE(focus_return_->hand_back());
  EXPECT_TRUE(focused_is("focus-test-a")) << "focused: " << focused_app_id();
  EXPECT_EQ(focus_return_->remembered(), std::nullopt);
}

TEST_F(FocusReturnUnderSway, ACaptureStartedFromTheBarItselfHandsNothingBack) {
  Terminal a("focus-test-a");
  ASSERT_TRUE(focused_is("focus-test-a"));
  bar_takes_focus();
  std::string seen;
  ASSERT_TRUE(wait_until([&] {
    auto front = probe_->get_frontmost_app();
    seen = front ? front->app_name + " / " + front->bundle_id.value_or("(no id)") : front.error();
    return front && is_own_app(*front);
  })) << "the monitor saw " << seen;
  focus_return_->remember();
  EXPECT_EQ(focus_return_->remembered(), std::nullopt);
  EXPECT_FALSE(focus_return_->hand_back());
  EXPECT_EQ(focused_app_id(), kBarAppId);
}

}  // namespace
}  // namespace quorvin::shell
