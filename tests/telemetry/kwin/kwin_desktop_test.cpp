// The KWin watch against a stand-in for KWin's scripting on a private session
// bus (the test runs under dbus-run-session): what a real KWin cannot easily
// be made to do -- refuse a script, keep an old one loaded, leave the bus
// and come back.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "telemetry/platform/kwin_desktop.h"
#include "telemetry/platform/kwin_monitor.h"

namespace quorvin::telemetry {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr const char* kScriptingXml = R"(<node>
  <interface name="org.kde.kwin.Scripting">
    <method name="loadScript"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="i" direction="out"/></method>
    <method name="start"/>
    <method name="unloadScript"><arg type="s" direction="in"/><arg type="b" direction="out"/></method>
    <method name="isScriptLoaded"><arg type="s" direction="in"/><arg type="b" direction="out"/></method>
  </interface>
</node>)";

// Owns org.kde.KWin on its own connection and thread, answers the scripting
// calls as configured, and on start() reports one window the way the watch
// script does.
class FakeKWin {
 public:
  int load_answer = 1;
  std::string load_error;  // a D-Bus error message instead of an answer
  bool script_loaded = false;

  FakeKWin() {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    std::mutex mutex;
    std::condition_variable ready;
    bool up = false;
    thread_ = std::thread([&] {
      g_main_context_push_thread_default(context_);
      connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
      // A connection of its own, so that leaving closes it.
      gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
      g_object_unref(connection_);
      connection_ = g_dbus_connection_new_for_address_sync(
          address,
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, nullptr);
      g_free(address);
      GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kScriptingXml, nullptr);
      static const GDBusInterfaceVTable vtable{on_method, nullptr, nullptr, {}};
      g_dbus_connection_register_object(connection_, "/Scripting", node->interfaces[0], &vtable, this, nullptr,
                                        nullptr);
      g_dbus_node_info_unref(node);
      GVariant* owned = g_dbus_connection_call_sync(
          connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.kde.KWin", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
          nullptr);
      if (owned != nullptr) g_variant_unref(owned);
      {
        std::lock_guard<std::mutex> lock(mutex);
        up = true;
      }
      ready.notify_all();
      g_main_loop_run(loop_);
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
      g_main_context_pop_thread_default(context_);
    });
    std::unique_lock<std::mutex> lock(mutex);
    ready.wait(lock, [&] { return up; });
  }
  ~FakeKWin() { leave(); }

  // KWin quits: its connection closes and org.kde.KWin has no owner.
  void leave() {
    if (!thread_.joinable()) return;
    g_main_loop_quit(loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

 private:
  static void on_method(GDBusConnection* connection, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeKWin*>(data);
    const std::string name = method;
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      self->calls_.push_back(name);
    }
    if (name == "isScriptLoaded") {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", self->script_loaded));
    } else if (name == "unloadScript") {
      const bool was = self->script_loaded;
      self->script_loaded = false;
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", was));
    } else if (name == "loadScript") {
      if (!self->load_error.empty()) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.kde.kwin.Scripting.Error",
                                                   self->load_error.c_str());
        return;
      }
      self->script_loaded = self->load_answer >= 0;
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(i)", self->load_answer));
    } else if (name == "start") {
      g_dbus_method_invocation_return_value(invocation, nullptr);
      const char* report =
          R"({"kwin":6,"active":"{a}","windows":[{"handle":"{a}","resourceClass":"quorvin.test.alpha","caption":"from the fake","pid":-1}]})";
      g_dbus_connection_call(connection, kKWinWatchService, kKWinWatchPath, kKWinWatchInterface, "Report",
                             g_variant_new("(s)", report), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr,
                             nullptr);
    } else {
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
    (void)parameters;
  }

  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

KWinWatchOptions options() {
  KWinWatchOptions o;
  o.script = QUORVIN_KWIN_WATCH_SCRIPT;
  o.first_report_timeout = 3s;
  return o;
}

TEST(KWinWatch, AScriptKWinRefusesIsExplainedWithTheFileAndTheAnswer) {
  struct Case {
    int answer;
    std::string error;
    std::string expected;
  };
  for (const Case& c : {Case{-1, "", "loadScript answered -1"}, Case{1, "Cannot open the file", "Cannot open the file"}}) {
    FakeKWin kwin;
    kwin.load_answer = c.answer;
    kwin.load_error = c.error;
    auto connected = KWinDesktop::connect(options());
    ASSERT_FALSE(connected);
    EXPECT_THAT(connected.error(), HasSubstr("KWin refused to load the window script"));
    EXPECT_THAT(connected.error(), HasSubstr(QUORVIN_KWIN_WATCH_SCRIPT));
    EXPECT_THAT(connected.error(), HasSubstr(c.expected));
  }
}

TEST(KWinWatch, WithoutKWinOnTheBusItSaysSo) {
  auto connected = KWinDesktop::connect(options());
  ASSERT_FALSE(connected);
  EXPECT_THAT(connected.error(), HasSubstr("KWin is not on the session bus"));
}

TEST(KWinWatch, AScriptLeftLoadedByAnEarlierRunIsUnloadedFirst) {
  FakeKWin kwin;
  kwin.script_loaded = true;
  auto connected = KWinDesktop::connect(options());
  ASSERT_TRUE(connected) << connected.error();
  EXPECT_THAT(kwin.calls(), ElementsAre("isScriptLoaded", "unloadScript", "loadScript", "start"));
  ASSERT_TRUE((*connected)->active());
  EXPECT_EQ((*connected)->active()->caption, "from the fake");
  connected->reset();
  EXPECT_EQ(kwin.calls().back(), "unloadScript");
}

TEST(KWinWatch, KWinLeavingEndsTheWatchAndANewKWinGetsANewOne) {
  auto first_kwin = std::make_unique<FakeKWin>();
  auto first = KWinDesktop::connect(options());
  ASSERT_TRUE(first) << first.error();
  KWinMonitor probe(*first);
  ASSERT_TRUE(probe.status().ready());

  std::mutex mutex;
  std::condition_variable changed;
  auto watch = (*first)->watch([&] {
    std::lock_guard<std::mutex> lock(mutex);
    changed.notify_all();
  });
  first_kwin.reset();
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 5s, [&] { return !(*first)->healthy(); }));
  }
  EXPECT_FALSE(probe.get_frontmost_app());
  const MonitorStatus status = probe.status();
  EXPECT_EQ(status.state, MonitorStatus::State::unavailable);
  EXPECT_EQ(status.backend, "kwin");
  EXPECT_THAT(status.explanation, HasSubstr("KWin left the session bus"));

  // KWin is back (restarted): a new watch takes the name while the old
  // probe still holds the old one, and dropping the old one leaves the new
  // KWin's script alone.
  FakeKWin second_kwin;
  auto second = KWinDesktop::connect(options());
  ASSERT_TRUE(second) << second.error();
  watch.reset();
  first->reset();
  EXPECT_THAT(second_kwin.calls(), ElementsAre("isScriptLoaded", "loadScript", "start"));
  EXPECT_TRUE((*second)->healthy());
}

}  // namespace
}  // namespace quorvin::telemetry
