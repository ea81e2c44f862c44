// The GNOME backend against a real headless GNOME Shell that the tests start
// and stop themselves (scripts/with-gnome gives the buses and folders), with
// Quorvin's extension installed by Quorvin's own installer before a start,
// GTK 3 windows as the user's applications and desktop entries in a private
// folder.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "telemetry/platform/factory.h"
#include "telemetry/platform/gnome_extension.h"
#include "telemetry/platform/gnome_monitor.h"
#include "telemetry/platform/process_runner.h"
#include "telemetry/platform/rechecking_monitor.h"
#include "telemetry/wayland_test_support.h"

extern char** environ;

namespace quorvin::telemetry {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using wayland_testing::ChangeCounter;
using wayland_testing::IsApp;
using wayland_testing::sample_until;

constexpr auto kDeadline = 15s;

std::string env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

fs::path make_temp_dir(const std::string& stem) {
  fs::path dir = wayland_testing::make_temp_dir(stem);
  if (dir.empty()) throw std::runtime_error("mkdtemp");
  return dir;
}

// Polls `condition` until it holds or the deadline passes: the shell and its
// clients answer asynchronously.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = kDeadline) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condition();
}

GDBusConnection* test_bus() {
  static GDBusConnection* bus = [] {
    GError* error = nullptr;
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (connection == nullptr) throw std::runtime_error(error->message);
    return connection;
  }();
  return bus;
}

// One call from the test's own connection; nullptr on an error.
GVariant* call(const char* destination, const char* path, const char* interface, const char* method,
               GVariant* parameters, const char* reply_type) {
  return g_dbus_connection_call_sync(test_bus(), destination, path, interface, method, parameters,
                                     reply_type != nullptr ? G_VARIANT_TYPE(reply_type) : nullptr,
                                     G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
}

bool answers(const char* path, const char* interface, const char* method, GVariant* parameters) {
  GVariant* reply = call("org.gnome.Shell", path, interface, method, parameters, nullptr);
  if (reply == nullptr) return false;
  g_variant_unref(reply);
  return true;
}

bool shell_answers() {
  return answers("/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Get",
                 g_variant_new("(ss)", "org.gnome.Shell", "ShellVersion"));
}

bool extension_answers() { return answers(kGnomeWatchPath, kGnomeWatchInterface, "GetFocus", nullptr); }

// The private GNOME Shell: started and stopped by the test, as a log-in and
// a log-out would.
class Shell {
 public:
  void start(bool with_extension) {
    const std::string start = env_or_empty("QUORVIN_GNOME_START");
    if (start.empty()) throw std::runtime_error("run under scripts/with-gnome");
    std::vector<std::string> args = {start};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("cannot start GNOME Shell");
    }
    if (!eventually(shell_answers)) throw std::runtime_error("GNOME Shell did not start");
    if (with_extension && !eventually(extension_answers)) {
      throw std::runtime_error("GNOME Shell did not load Quorvin's extension");
    }
    ::setenv("WAYLAND_DISPLAY", env_or_empty("QUORVIN_GNOME_WAYLAND_DISPLAY").c_str(), 1);
  }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    // The next shell must not answer for this one.
    eventually([] { return !shell_answers(); });
  }
  ~Shell() { stop(); }

 private:
  pid_t pid_ = -1;
};

// A GTK 3 window (gnome_test_window.c) with its own app id and title; each
// retitle() becomes its new title. Closed when it goes out of scope.
class Window {
 public:
  Window(const std::string& app_id, const std::string& title) {
    int to_child[2];
    int from_child[2];
    if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    std::vector<std::string> args = {QUORVIN_GNOME_TEST_WINDOW, "--app-id", app_id, "--title", title};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::string(*e).rfind("GDK_BACKEND=", 0) != 0) env_text.emplace_back(*e);
    }
    env_text.emplace_back("GDK_BACKEND=wayland");
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    input_ = to_child[1];
    if (spawned != 0) {
      ::close(from_child[0]);
      throw std::runtime_error("cannot start the test window");
    }
    // Blocks until the window says it is mapped (or dies and closes stdout).
    std::string said;
    char c;
    while (said.find('\n') == std::string::npos && ::read(from_child[0], &c, 1) == 1) said += c;
    ::close(from_child[0]);
    if (said != "mapped\n") throw std::runtime_error("the test window did not map");
  }
  ~Window() { close(); }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  void retitle(const std::string& title) {
    const std::string line = title + "\n";
    if (::write(input_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      throw std::runtime_error("cannot retitle");
    }
  }
  void close() {
    if (pid_ <= 0) return;
    ::close(input_);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
};

void set_enabled_extensions(const std::vector<std::string>& uuids) {
  GSettings* settings = g_settings_new("org.gnome.shell");
  std::vector<const gchar*> raw;
  for (const auto& uuid : uuids) raw.push_back(uuid.c_str());
  raw.push_back(nullptr);
  g_settings_set_strv(settings, "enabled-extensions", raw.data());
  g_settings_sync();
  g_object_unref(settings);
}

std::vector<std::string> enabled_extensions() {
  GSettings* settings = g_settings_new("org.gnome.shell");
  std::vector<std::string> out;
  gchar** values = g_settings_get_strv(settings, "enabled-extensions");
  for (gchar** v = values; *v != nullptr; ++v) out.emplace_back(*v);
  g_strfreev(values);
  g_object_unref(settings);
  return out;
}

int shell_major() {
  PosixProcessRunner runner;
  auto major = gnome_shell_major_version(runner);
  if (!major) throw std::runtime_error(major.error());
  return *major;
}

// ---------------------------------------------------------------------------
// With the extension installed before the shell starts.

class GnomeShellWithExtension : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = make_temp_dir("quorvin-gnome");
    fs::create_directories(root_ / "data-home");
    fs::create_directories(root_ / "applications");
    ::setenv("XDG_DATA_HOME", (root_ / "data-home").c_str(), 1);
    auto installed = install_gnome_extension(shell_major(), root_ / "data-home");
    if (!installed) throw std::runtime_error(installed.error());
    shell_ = new Shell();
    shell_->start(true);
  }
  static void TearDownTestSuite() {
    delete shell_;
    shell_ = nullptr;
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  void SetUp() override {
    // Matched by desktop-file id, the way Wayland applications name themselves.
    write_entry("quorvin.test.alpha.desktop", "Alpha Notes", "");
    // Matched by StartupWMClass.
    write_entry("beta-board.desktop", "Beta Board", "quorvin-test-beta");
    auto connected = GnomeShellWatch::connect();
    ASSERT_TRUE(connected) << connected.error();
    watch_ = *connected;
    resolver_ = std::make_shared<AppResolver>(std::vector<fs::path>{root_ / "applications"});
    monitor_ = std::make_unique<GnomeMonitor>(watch_, resolver_);
    control_ = std::make_unique<GnomeAppControl>(watch_, std::make_shared<PosixProcessRunner>(), resolver_);
    changes_.attach(*monitor_);
  }

  void TearDown() override {
    changes_.detach();
    control_.reset();
    monitor_.reset();
    watch_.reset();
  }

  static void write_entry(const std::string& id, const std::string& name, const std::string& wm_class) {
    std::ofstream out(root_ / "applications" / id);
    // The program is one no window runs, so only the id or class can match.
    out << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=quorvin-no-such-program-" << name.size()
        << "\n";
    if (!wm_class.empty()) out << "StartupWMClass=" << wm_class << "\n";
  }

  tl::expected<ActiveAppInfo, std::string> front_is(const std::string& name, const std::string& title) {
    return sample_until(
        *monitor_, changes_, [&](const ActiveAppInfo& a) { return a.app_name == name && a.window_title == title; },
        kDeadline);
  }

  // The shell's handle of the window titled `title`.
  std::uint64_t handle_of(const std::string& title) {
    auto windows = watch_->windows(1s);
    if (!windows) return 0;
    for (const auto& w : *windows) {
      if (w.title == title) return w.handle;
    }
    return 0;
  }

  // Waits until the shell lists a window of each title: a window that GTK
  // has mapped may not be managed by the shell yet.
  void listed(std::initializer_list<std::string> titles) {
    for (const auto& title : titles) {
      ASSERT_TRUE(eventually([&] { return handle_of(title) != 0; })) << "the shell never listed " << title;
    }
  }

  static inline fs::path root_;
  static inline Shell* shell_ = nullptr;
  std::shared_ptr<GnomeShellWatch> watch_;
  std::shared_ptr<AppResolver> resolver_;
  std::unique_ptr<GnomeMonitor> monitor_;
  std::unique_ptr<GnomeAppControl> control_;
  ChangeCounter changes_;
};

TEST_F(GnomeShellWithExtension, ASwitchIsPushedAndNamedByTheDesktopEntryWithThePid) {
  EXPECT_TRUE(monitor_->status().ready()) << monitor_->status().explanation;
  Window alpha("quorvin.test.alpha", "alpha one");
  listed({"alpha one"});
  // The shell may still be in its overview, where a new window gets no
  // focus: bringing alpha forward leaves it.
  ASSERT_EQ(control_->focus_app("Alpha Notes").value_or(false), true);
  auto front = front_is("Alpha Notes", "alpha one");
  ASSERT_THAT(front, IsApp("Alpha Notes", "alpha one"));
  EXPECT_EQ(front->bundle_id, "quorvin.test.alpha.desktop");
  ASSERT_TRUE(watch_->focused());
  EXPECT_EQ(watch_->focused()->pid, static_cast<std::uint32_t>(alpha.pid()));

  // A new window takes the focus by itself, and that is pushed too.
  Window beta("quorvin-test-beta", "beta one");
  auto beta_front = front_is("Beta Board", "beta one");
  ASSERT_THAT(beta_front, IsApp("Beta Board", "beta one"));
  EXPECT_EQ(beta_front->bundle_id, "beta-board.desktop");
  EXPECT_EQ(watch_->focused()->pid, static_cast<std::uint32_t>(beta.pid()));

  const std::uint64_t before = changes_.count();
  ASSERT_EQ(control_->focus_app("Alpha Notes").value_or(false), true);
  ASSERT_TRUE(changes_.wait_past(before, std::chrono::steady_clock::now() + kDeadline)) << "the switch was not pushed";
  EXPECT_THAT(front_is("Alpha Notes", "alpha one"), IsApp("Alpha Notes", "alpha one"));

  // Closing the front window brings the other one forward.
  alpha.close();
  EXPECT_THAT(front_is("Beta Board", "beta one"), IsApp("Beta Board", "beta one"));
}

TEST_F(GnomeShellWithExtension, ATitleChangeOfTheFrontWindowIsPushed) {
  Window alpha("quorvin.test.alpha", "draft");
  listed({"draft"});
  ASSERT_EQ(control_->focus_app("Alpha Notes").value_or(false), true);
  ASSERT_THAT(front_is("Alpha Notes", "draft"), IsApp("Alpha Notes", "draft"));
  alpha.retitle("final chapter");
  EXPECT_THAT(front_is("Alpha Notes", "final chapter"), IsApp("Alpha Notes", "final chapter"));
}

TEST_F(GnomeShellWithExtension, TwoWindowsOfOneAppAreTwoWindows) {
  Window first("quorvin.test.alpha", "first");
  Window second("quorvin.test.alpha", "second");
  std::uint64_t first_handle = 0;
  std::uint64_t second_handle = 0;
  ASSERT_TRUE(eventually([&] { return (first_handle = handle_of("first")) && (second_handle = handle_of("second")); }));
  EXPECT_NE(first_handle, second_handle);
  ASSERT_EQ(watch_->activate(first_handle, 1s).value_or(false), true);
  ASSERT_THAT(front_is("Alpha Notes", "first"), IsApp("Alpha Notes", "first"));
  ASSERT_EQ(watch_->activate(second_handle, 1s).value_or(false), true);
  ASSERT_THAT(front_is("Alpha Notes", "second"), IsApp("Alpha Notes", "second"));
  EXPECT_EQ(watch_->focused()->handle, second_handle);
  // The window that lost the focus changing its title is not the front one.
  first.retitle("first, renamed");
  second.retitle("second, renamed");
  ASSERT_THAT(front_is("Alpha Notes", "second, renamed"), IsApp("Alpha Notes", "second, renamed"));
  ASSERT_TRUE(eventually([&] { return handle_of("first, renamed") == first_handle; }));
  EXPECT_THAT(monitor_->get_frontmost_app(), IsApp("Alpha Notes", "second, renamed"));

  // Away to another app and back: the app's window used last comes back,
  // whichever the shell lists first otherwise.
  ASSERT_EQ(watch_->activate(first_handle, 1s).value_or(false), true);
  ASSERT_THAT(front_is("Alpha Notes", "first, renamed"), IsApp("Alpha Notes", "first, renamed"));
  ASSERT_EQ(watch_->activate(second_handle, 1s).value_or(false), true);
  ASSERT_THAT(front_is("Alpha Notes", "second, renamed"), IsApp("Alpha Notes", "second, renamed"));
  Window beta("quorvin-test-beta", "beta");
  listed({"beta"});
  ASSERT_EQ(control_->focus_app("Beta Board").value_or(false), true);
  ASSERT_THAT(front_is("Beta Board", "beta"), IsApp("Beta Board", "beta"));
  ASSERT_EQ(control_->focus_app("Alpha Notes").value_or(false), true);
  EXPECT_THAT(front_is("Alpha Notes", "second, renamed"), IsApp("Alpha Notes", "second, renamed"));
  ASSERT_EQ(watch_->activate(first_handle, 1s).value_or(false), true);
  ASSERT_THAT(front_is("Alpha Notes", "first, renamed"), IsApp("Alpha Notes", "first, renamed"));
  ASSERT_EQ(control_->focus_app("Beta Board").value_or(false), true);
  ASSERT_THAT(front_is("Beta Board", "beta"), IsApp("Beta Board", "beta"));
  ASSERT_EQ(control_->focus_app("Alpha Notes").value_or(false), true);
  EXPECT_THAT(front_is("Alpha Notes", "first, renamed"), IsApp("Alpha Notes", "first, renamed"));
}

TEST_F(GnomeShellWithExtension, FocusAppAndMinimizeAppActOnTheAppsWindows) {
  Window alpha("quorvin.test.alpha", "alpha");
  Window beta("quorvin-test-beta", "beta");
  listed({"alpha", "beta"});
  ASSERT_EQ(control_->focus_app("Beta Board").value_or(false), true);
  ASSERT_THAT(front_is("Beta Board", "beta"), IsApp("Beta Board", "beta"));

  // By the desktop id too, as the setup lists name it.
  auto focused = control_->focus_app("quorvin.test.alpha.desktop");
  ASSERT_TRUE(focused) << focused.error();
  EXPECT_EQ(*focused, true);
  EXPECT_THAT(front_is("Alpha Notes", "alpha"), IsApp("Alpha Notes", "alpha"));

  auto minimized = control_->minimize_app("Alpha Notes");
  ASSERT_TRUE(minimized) << minimized.error();
  EXPECT_EQ(*minimized, true);
  // Alpha left the front; beta is what the user sees now.
  EXPECT_THAT(front_is("Beta Board", "beta"), IsApp("Beta Board", "beta"));

  // A minimised window comes back when its app is focused.
  ASSERT_EQ(control_->focus_app("Alpha Notes").value_or(false), true);
  EXPECT_THAT(front_is("Alpha Notes", "alpha"), IsApp("Alpha Notes", "alpha"));

  auto nothing = control_->focus_app("No Such App");
  ASSERT_TRUE(nothing);
  EXPECT_EQ(*nothing, false);
  auto none = control_->minimize_app("No Such App");
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, false);
}

TEST_F(GnomeShellWithExtension, AnAppWithoutADesktopEntryIsNamedByItsAppId) {
  Window stray("quorvin.test.unlisted", "loose ends");
  listed({"loose ends"});
  ASSERT_EQ(control_->focus_app("quorvin.test.unlisted").value_or(false), true);
  auto front = front_is("quorvin.test.unlisted", "loose ends");
  ASSERT_THAT(front, IsApp("quorvin.test.unlisted", "loose ends"));
  EXPECT_EQ(front->bundle_id, std::nullopt);
}

TEST_F(GnomeShellWithExtension, IdleTimeResetsOnInjectedPointerMotion) {
  // Input through Mutter's remote desktop, as a real pointer would move.
  GVariant* created = call("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                           "org.gnome.Mutter.RemoteDesktop", "CreateSession", nullptr, "(o)");
  ASSERT_NE(created, nullptr);
  const gchar* session = nullptr;
  g_variant_get(created, "(&o)", &session);
  const std::string path = session;
  g_variant_unref(created);
  const char* iface = "org.gnome.Mutter.RemoteDesktop.Session";
  GVariant* started = call("org.gnome.Mutter.RemoteDesktop", path.c_str(), iface, "Start", nullptr, nullptr);
  ASSERT_NE(started, nullptr);
  g_variant_unref(started);

  auto idle_ms = [&] { return watch_->idle_time_ms(1s).value_or(0); };
  auto move = [&] {
    GVariant* moved = call("org.gnome.Mutter.RemoteDesktop", path.c_str(), iface, "NotifyPointerMotionRelative",
                           g_variant_new("(dd)", 5.0, 5.0), nullptr);
    if (moved != nullptr) g_variant_unref(moved);
    return moved != nullptr;
  };
  ASSERT_TRUE(move());
  // The idle clock is the compositor's: it has to run a little before a
  // reset can be told from no change.
  std::uint64_t before = 0;
  ASSERT_TRUE(eventually([&] { return (before = idle_ms()) >= 300; })) << "the idle time does not grow";
  ASSERT_TRUE(move());
  // Mutter takes the motion from its input thread, after the call has been
  // answered: the reset is waited for, and an idle clock that only grows on
  // fails the wait.
  std::uint64_t after = before;
  EXPECT_TRUE(eventually([&] { return (after = idle_ms()) < before; }))
      << "the pointer motion did not reset the idle time (" << after << " ms, " << before << " ms before)";
  auto seconds = monitor_->get_idle_time_seconds();
  ASSERT_TRUE(seconds) << seconds.error();
  EXPECT_LE(*seconds, before / 1000);

  GVariant* stopped = call("org.gnome.Mutter.RemoteDesktop", path.c_str(), iface, "Stop", nullptr, nullptr);
  if (stopped != nullptr) g_variant_unref(stopped);
}

TEST_F(GnomeShellWithExtension, FocusSignalsFromAnyoneButTheShellAreIgnored) {
  Window alpha("quorvin.test.alpha", "the real one");
  listed({"the real one"});
  ASSERT_EQ(control_->focus_app("Alpha Notes").value_or(false), true);
  ASSERT_THAT(front_is("Alpha Notes", "the real one"), IsApp("Alpha Notes", "the real one"));

  // Every front window the watch takes, in order.
  std::mutex seen_mutex;
  std::vector<std::string> seen;
  auto recorder = watch_->watch([&] {
    auto front = watch_->focused();
    std::lock_guard<std::mutex> lock(seen_mutex);
    seen.push_back(front ? front->title.value_or("") : "(none)");
  });

  // Another program on the bus sends the extension's signal, claiming a
  // window of Beta Board is in front.
  GError* error = nullptr;
  ASSERT_TRUE(g_dbus_connection_emit_signal(
      test_bus(), nullptr, kGnomeWatchPath, kGnomeWatchInterface, "FocusChanged",
      g_variant_new("(btssssu)", TRUE, static_cast<guint64>(999999), "quorvin-test-beta", "", "", "forged", 1u),
      &error))
      << error->message;
  g_dbus_connection_flush_sync(test_bus(), nullptr, nullptr);
  // The shell's next word reaches the bus after the forgery, so once the
  // watch has it, it has had the chance to take the forgery too.
  alpha.retitle("still the real one");
  EXPECT_THAT(front_is("Alpha Notes", "still the real one"), IsApp("Alpha Notes", "still the real one"));
  recorder.reset();
  std::lock_guard<std::mutex> lock(seen_mutex);
  EXPECT_THAT(seen, ::testing::Not(::testing::Contains("forged")));
  EXPECT_THAT(seen, ::testing::Contains("still the real one"));
}

TEST_F(GnomeShellWithExtension, TheProgramsFactoryPicksTheGnomeBackend) {
  const SessionOffer offer = current_session_offer();
  EXPECT_EQ(offer.bus_names.count("org.gnome.Shell"), 1u);
  EXPECT_EQ(choose_backend(offer).backend, MonitorBackend::gnome);
  auto probe = create_platform_monitor("linux-wayland");
  EXPECT_EQ(probe->backend_name(), "gnome");
  EXPECT_TRUE(probe->status().ready()) << probe->status().explanation;

  Window alpha("quorvin.test.alpha", "via factory");
  listed({"via factory"});
  auto control = create_app_control("linux-wayland", std::make_shared<PosixProcessRunner>());
  ASSERT_EQ(control->focus_app("quorvin.test.alpha").value_or(false), true);
  ChangeCounter counter;
  counter.attach(*probe);
  auto sample =
      sample_until(*probe, counter, [](const ActiveAppInfo& a) { return a.window_title == "via factory"; }, kDeadline);
  ASSERT_TRUE(sample) << sample.error();
  EXPECT_EQ(sample->window_title, "via factory");
  counter.detach();
}

TEST_F(GnomeShellWithExtension, TheExtensionSwitchedOffAndOnAgainIsFollowed) {
  Window alpha("quorvin.test.alpha", "while it lasts");
  listed({"while it lasts"});
  ASSERT_EQ(control_->focus_app("Alpha Notes").value_or(false), true);
  ASSERT_THAT(front_is("Alpha Notes", "while it lasts"), IsApp("Alpha Notes", "while it lasts"));
  const std::string uuid = gnome_extension_for(shell_major())->uuid;
  auto extensions = [&](const char* method) {
    GVariant* reply = call("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell.Extensions", method,
                           g_variant_new("(s)", uuid.c_str()), "(b)");
    if (reply != nullptr) g_variant_unref(reply);
    return reply != nullptr;
  };

  // Switched off in the Extensions app: the window it last reported is not
  // kept in front, and the status asks for the extension again.
  ASSERT_TRUE(extensions("DisableExtension"));
  tl::expected<ActiveAppInfo, std::string> gone = monitor_->get_frontmost_app();
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  while (gone) {
    const std::uint64_t seen = changes_.count();
    gone = monitor_->get_frontmost_app();
    if (gone && !changes_.wait_past(seen, deadline)) break;
  }
  ASSERT_FALSE(gone) << "still sampled " << gone->app_name;
  EXPECT_THAT(gone.error(), ::testing::HasSubstr("Quorvin's GNOME extension is not running"));
  EXPECT_EQ(monitor_->status().state, MonitorStatus::State::needs_step);

  // Switched on again (a running shell loads what it already knows): seen
  // at once, without asking.
  ASSERT_TRUE(extensions("EnableExtension"));
  EXPECT_THAT(front_is("Alpha Notes", "while it lasts"), IsApp("Alpha Notes", "while it lasts"));
  EXPECT_TRUE(monitor_->status().ready()) << monitor_->status().explanation;
}

// ---------------------------------------------------------------------------
// Without the extension: the step, the install, the next log-in.

TEST(GnomeShellWithoutExtension, SaysSoOffersTheInstallAndIsPickedUpAtTheNextLogIn) {
  const fs::path root = make_temp_dir("quorvin-gnome-step");
  ::setenv("XDG_DATA_HOME", (root / "data-home").c_str(), 1);
  set_enabled_extensions({});
  Shell shell;
  shell.start(false);

  // The program's own probe: the choice, re-run once a minute (a clock the
  // test moves) while the status is not ready.
  auto now = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
  RecheckingMonitor monitor([] { return create_gnome_monitor(current_session_offer()); }, [now] { return *now; });
  MonitorStatus status = monitor.status();
  EXPECT_EQ(status.backend, "gnome");
  EXPECT_EQ(status.state, MonitorStatus::State::needs_step);
  EXPECT_THAT(status.explanation, ::testing::HasSubstr("Quorvin's GNOME extension is not running"));
  EXPECT_THAT(status.explanation, ::testing::HasSubstr("GNOME loads it at your next log-in"));
  EXPECT_EQ(status.step_action, "install_gnome_extension");
  EXPECT_EQ(status.step_label, "Install the GNOME extension");
  auto sample = monitor.get_frontmost_app();
  ASSERT_FALSE(sample);
  EXPECT_THAT(sample.error(), ::testing::HasSubstr("Quorvin's GNOME extension is not running"));

  // The button's work.
  PosixProcessRunner runner;
  auto installed = install_gnome_extension_for_user(runner);
  ASSERT_TRUE(installed) << installed.error();
  const GnomeExtensionFormat* format = gnome_extension_for(shell_major());
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(installed->uuid, format->uuid);
  EXPECT_EQ(installed->folder, root / "data-home" / "gnome-shell" / "extensions" / format->uuid);
  EXPECT_TRUE(fs::exists(installed->folder / "extension.js"));
  EXPECT_THAT(enabled_extensions(), ::testing::Contains(format->uuid));
  EXPECT_THAT(installed->message, ::testing::HasSubstr("log out and back in"));

  // The running shell does not load it; the status says only a log-in is
  // missing now.
  *now += RecheckingMonitor::kPeriod + 1s;
  status = monitor.status();
  EXPECT_EQ(status.state, MonitorStatus::State::needs_step);
  EXPECT_THAT(status.explanation, ::testing::HasSubstr("installed and enabled, but not running yet"));

  // Log out and back in; Quorvin keeps running and picks the extension up.
  ChangeCounter counter;
  counter.attach(monitor);
  shell.stop();
  shell.start(true);
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  bool ready = false;
  while (!(ready = monitor.status().ready())) {
    const std::uint64_t seen = counter.count();
    *now += RecheckingMonitor::kPeriod + 1s;
    if (monitor.status().ready()) {
      ready = true;
      break;
    }
    if (!counter.wait_past(seen, deadline)) break;
  }
  EXPECT_TRUE(ready) << monitor.status().explanation;
  EXPECT_EQ(monitor.backend_name(), "gnome");
  counter.detach();
  shell.stop();
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

// ---------------------------------------------------------------------------
// The extension's two formats and the installer.

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string node_program() {
  PosixProcessRunner runner;
  if (auto found = runner.run({"node", "--version"}, 10s); found && found->success()) return "node";
  const fs::path toolchain = fs::path(QUORVIN_SOURCE_DIR) / ".toolchain" / "node" / "bin" / "node";
  return toolchain.string();
}

// node --check parses without running: an .mjs file as an ES module, a .js
// file (no package.json beside it) as a classic script, which is what GNOME
// 43 and 44 take an extension for.
tl::expected<ProcessOutput, std::string> node_check(const fs::path& file) {
  PosixProcessRunner runner;
  return runner.run({node_program(), "--check", file.string()}, 30s);
}

TEST(GnomeExtensionFormats, EachParsesAsWhatItsGnomeVersionsLoad) {
  const fs::path dir = make_temp_dir("quorvin-gnome-syntax");
  const GnomeExtensionFormat* legacy = gnome_extension_for(43);
  const GnomeExtensionFormat* modern = gnome_extension_for(45);
  ASSERT_NE(legacy, nullptr);
  ASSERT_NE(modern, nullptr);
  ASSERT_NE(legacy->uuid, modern->uuid) << "two formats in one folder cannot both load";

  struct Case {
    const GnomeExtensionFormat* format;
    std::string as;
    bool parses;
  };
  const std::vector<Case> cases = {
      {legacy, "legacy.js", true},    // GNOME 43-44: a script
      {modern, "modern.mjs", true},   // GNOME 45+: an ES module
  };
  for (const auto& c : cases) {
    const fs::path file = dir / c.as;
    std::ofstream(file, std::ios::binary) << c.format->files.at("extension.js");
    auto checked = node_check(file);
    ASSERT_TRUE(checked) << checked.error();
    EXPECT_EQ(checked->success(), c.parses) << c.as << ": " << checked->stderr_text;
  }

  // What the build put in the folders that get installed is what is embedded.
  for (const auto* format : {legacy, modern}) {
    for (const auto& [name, contents] : format->files) {
      EXPECT_EQ(read_text(fs::path(QUORVIN_GNOME_EXTENSIONS_DIR) / format->uuid / name), contents) << name;
    }
    const Json metadata = Json::parse(format->files.at("metadata.json"));
    EXPECT_EQ(metadata.at("uuid"), format->uuid);
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

TEST(GnomeExtensionFormats, TheShellVersionPicksTheFormat) {
  struct Case {
    std::string version;
    std::optional<int> major;
    std::string uuid;  // "" when no format fits
  };
  const std::vector<Case> cases = {
      {"GNOME Shell 43.9\n", 43, "quorvin-watch-legacy@quorvin.app"},
      {"44.2", 44, "quorvin-watch-legacy@quorvin.app"},
      {"GNOME Shell 45.0", 45, "quorvin-watch@quorvin.app"},
      {"GNOME Shell 48.alpha", 48, "quorvin-watch@quorvin.app"},
      {"GNOME Shell 51.1", 51, "quorvin-watch@quorvin.app"},
      {"GNOME Shell 52.alpha", 52, ""},
      {"GNOME Shell 42.5", 42, ""},
      {"GNOME Shell 3.38.4", 3, ""},
      {"no version here", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_gnome_shell_major(c.version), c.major) << c.version;
    if (!c.major) continue;
    const GnomeExtensionFormat* format = gnome_extension_for(*c.major);
    EXPECT_EQ(format != nullptr ? format->uuid : "", c.uuid) << c.version;
  }
}

TEST(GnomeExtensionInstaller, WritesTheFormatIntoTheDataHomeAndEnablesItOnce) {
  const fs::path home = make_temp_dir("quorvin-gnome-install");
  set_enabled_extensions({"someone-elses@example.org"});
  const fs::path extensions = home / "gnome-shell" / "extensions";

  auto legacy = install_gnome_extension(44, home);
  ASSERT_TRUE(legacy) << legacy.error();
  EXPECT_EQ(legacy->uuid, "quorvin-watch-legacy@quorvin.app");
  EXPECT_EQ(read_text(extensions / legacy->uuid / "extension.js"),
            gnome_extension_for(44)->files.at("extension.js"));

  // GNOME upgraded: the module replaces the script, and the list keeps
  // everything else the user enabled.
  auto modern = install_gnome_extension(46, home);
  ASSERT_TRUE(modern) << modern.error();
  EXPECT_EQ(modern->uuid, "quorvin-watch@quorvin.app");
  EXPECT_TRUE(fs::exists(extensions / modern->uuid / "metadata.json"));
  EXPECT_FALSE(fs::exists(extensions / legacy->uuid));
  ASSERT_TRUE(install_gnome_extension(46, home));
  const auto enabled = enabled_extensions();
  EXPECT_EQ(std::count(enabled.begin(), enabled.end(), "quorvin-watch@quorvin.app"), 1);
  EXPECT_THAT(enabled, ::testing::Contains("someone-elses@example.org"));
  EXPECT_TRUE(gnome_extension_installed_and_enabled(home));

  auto too_old = install_gnome_extension(42, home);
  ASSERT_FALSE(too_old);
  EXPECT_THAT(too_old.error(), ::testing::HasSubstr("not with GNOME Shell 42"));

  // A data home that cannot be written is an error, not a success.
  const fs::path blocked = home / "not-a-folder";
  std::ofstream(blocked) << "a file";
  auto refused = install_gnome_extension(46, blocked);
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error(), ::testing::HasSubstr("Cannot create"));
  std::error_code ignored;
  fs::remove_all(home, ignored);
}

// Run alone with GSETTINGS_BACKEND=memory (see cmake/tests-gnome.cmake):
// GLib picks its settings store once per process.
TEST(GnomeExtensionInstallerWithoutStore, SaysTheExtensionCouldNotBeEnabled) {
  if (env_or_empty("GSETTINGS_BACKEND") != "memory") GTEST_SKIP() << "needs GSETTINGS_BACKEND=memory";
  const fs::path home = make_temp_dir("quorvin-gnome-nostore");
  auto installed = install_gnome_extension(46, home);
  ASSERT_FALSE(installed);
  EXPECT_THAT(installed.error(), ::testing::HasSubstr("could not be enabled"));
  EXPECT_THAT(installed.error(), ::testing::HasSubstr("no settings store"));
  std::error_code ignored;
  fs::remove_all(home, ignored);
}

}  // namespace
}  // namespace quorvin::telemetry
