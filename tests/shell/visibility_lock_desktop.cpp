// The visibility watch following the session's lock, on an X display (run
// through scripts/with-xvfb) and a system bus of the test's own: a
// dbus-daemon under $TMPDIR with DBUS_SYSTEM_BUS_ADDRESS pointing at it, on
// which the test itself serves a stand-in logind. The stand-in behaves as
// logind does where it matters here: it answers calls on the session's
// "auto" path as well as on its real one, but announces a change of the lock
// hint only on the real path.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "private_bus.h"
#include "shell/visibility_watch.h"

namespace quorvin::shell {
namespace {

// Runs the main loop until `done` holds; the bound only turns a hang into a failure.
bool run_until(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(20)) {
  // The condition is tested before the deadline and before the first iteration, so one that
  // already holds returns true without running the loop.
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // The iteration does not block, so `done` is polled even when no event arrives. The 1 ms sleep
    // below is taken when nothing is pending and keeps the wait from spinning a core.
    g_main_context_iteration(nullptr, FALSE);
    if (!g_main_context_pending(nullptr)) g_usleep(1000);
  }
  return true;
}

// Both lookups of the manager answer with this path, and the change signals leave from it.
constexpr const char* kSessionPath = "/org/freedesktop/login1/session/_3";
constexpr const char* kAutoPath = "/org/freedesktop/login1/session/auto";

// The order of the interfaces matters: the constructor registers interfaces[0] as the manager and
// interfaces[1] as the session.
constexpr const char* kLogindXml = R"(<node>
  <interface name="org.freedesktop.login1.Manager">
    <method name="GetSession"><arg type="s" direction="in"/><arg type="o" direction="out"/></method>
    <method name="GetSessionByPID"><arg type="u" direction="in"/><arg type="o" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.login1.Session">
    <property name="Id" type="s" access="read"/>
    <property name="LockedHint" type="b" access="read"/>
  </interface>
</node>)";

// How the stand-in tells of a change: with the new value, or by naming the
// property as invalidated, which D-Bus allows a service to do.
enum class Announce { Value, Invalidated };

// Serves the manager and the session objects on a bus connection of its own. GDBus runs the
// callbacks on the main context of the thread that registered them, here the test's own, so a
// request is answered while run_until iterates and the members need no lock.
class StandInLogind {
 public:
  // `knows_auto`: GetSession("auto") answers, as logind does since it knows
  // that name; otherwise only GetSessionByPID finds the session.
  StandInLogind(const std::string& address, bool knows_auto) : knows_auto_(knows_auto) {
    GError* error = nullptr;
    // A connection of its own rather than the process-wide one from g_bus_get, so leave() can
    // close it without closing anybody else's. GDBus also leaves exit-on-close off for a
    // connection made this way, so the daemon ending does not end the test process.
    conn_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (conn_ == nullptr) {
      ADD_FAILURE() << "stand-in logind cannot connect: " << error->message;
      g_error_free(error);
      return;
    }
    info_ = g_dbus_node_info_new_for_xml(kLogindXml, nullptr);
    // The manager has methods and no properties, the session has read-only properties and no
    // methods, so the other slots of each table stay null.
    static const GDBusInterfaceVTable manager{on_manager_call, nullptr, nullptr, {}};
    static const GDBusInterfaceVTable session{nullptr, on_get_property, nullptr, {}};
    // `this` is handed over as plain user data without a destroy callback. The objects must
    // therefore be unregistered before this instance goes away, which the destructor does through
    // leave().
    ids_.push_back(g_dbus_connection_register_object(conn_, "/org/freedesktop/login1", info_->interfaces[0], &manager,
                                                     this, nullptr, nullptr));
    for (const char* path : {kSessionPath, kAutoPath}) {
      ids_.push_back(
          g_dbus_connection_register_object(conn_, path, info_->interfaces[1], &session, this, nullptr, nullptr));
    }
    // The name is requested after the objects are registered. Anyone who reacts to the name
    // appearing then finds the paths already served.
    GVariant* reply = g_dbus_connection_call_sync(conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", "org.freedesktop.login1", 4u),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (reply == nullptr) {
      ADD_FAILURE() << "stand-in logind cannot own its name: " << error->message;
      g_error_free(error);
      return;
    }
    g_variant_unref(reply);
  }
  ~StandInLogind() { leave(); }

  // logind stopping: its name leaves the bus.
  void leave() {
    // Makes a second call harmless: a test may call leave() itself and the destructor calls it
    // again. It also covers a constructor that could not connect, where info_ was not set either.
    if (conn_ == nullptr) return;
    for (guint id : ids_) g_dbus_connection_unregister_object(conn_, id);
    g_dbus_connection_close_sync(conn_, nullptr, nullptr);
    g_object_unref(conn_);
    conn_ = nullptr;
    g_dbus_node_info_unref(info_);
  }

  void set_locked(bool locked, Announce announce = Announce::Value) {
    // Stored before the signal goes out, because an Invalidated announcement carries no value and
    // the receiver has to read the property back.
    locked_ = locked;
    // Both builders are set up whichever way the change is told: the signal's signature needs the
    // dictionary and the list, and the unused one goes out empty.
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    GVariantBuilder invalidated;
    g_variant_builder_init(&invalidated, G_VARIANT_TYPE("as"));
    if (announce == Announce::Value) {
      g_variant_builder_add(&changed, "{sv}", "LockedHint", g_variant_new_boolean(locked));
    } else {
      g_variant_builder_add(&invalidated, "s", "LockedHint");
    }
    // Only on the real path, as logind sends it.
    g_dbus_connection_emit_signal(conn_, nullptr, kSessionPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                  g_variant_new("(sa{sv}as)", "org.freedesktop.login1.Session", &changed, &invalidated),
                                  nullptr);
    // Emitting merely queues the signal; the flush blocks until it has been written to the bus.
    g_dbus_connection_flush_sync(conn_, nullptr, nullptr);
  }
  // Set before anyone asks: no announcement.
  void start_locked() { locked_ = true; }

  // Lets a test wait until the hint has really been fetched, not just until the name was found.
  int hint_reads() const { return hint_reads_; }
  const std::vector<guint32>& pids_asked() const { return pids_asked_; }

 private:
  // Each path through here answers the invocation once. With knows_auto_ false, GetSession("auto")
  // gets the NoSuchSession error while GetSession("3") still succeeds, which leaves the lookup by
  // PID as the way for a caller who does not know the id.
  static void on_manager_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                              GVariant* args, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<StandInLogind*>(data);
    if (g_strcmp0(method, "GetSession") == 0) {
      const gchar* id = nullptr;
      g_variant_get(args, "(&s)", &id);
      if ((g_strcmp0(id, "auto") == 0 && self->knows_auto_) || g_strcmp0(id, "3") == 0) {
        return g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kSessionPath));
      }
      return g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.login1.NoSuchSession",
                                                        "No session by that name");
    }
    // GDBus rejects methods absent from the introspection data, so whatever gets here is
    // GetSessionByPID.
    guint32 pid = 0;
    g_variant_get(args, "(u)", &pid);
    self->pids_asked_.push_back(pid);
    // The test's own process is the one in the session.
    if (pid == static_cast<guint32>(::getpid())) {
      return g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kSessionPath));
    }
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.login1.NoSessionForPID",
                                               "PID does not belong to any known session");
  }

  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                   GError**, gpointer data) {
    auto* self = static_cast<StandInLogind*>(data);
    if (g_strcmp0(name, "Id") == 0) return g_variant_new_string("3");
    // Id has returned above, which leaves LockedHint as the one other declared property. A GetAll
    // also comes through here once per property and so counts as a read.
    ++self->hint_reads_;
    return g_variant_new_boolean(self->locked_);
  }

  GDBusConnection* conn_ = nullptr;
  GDBusNodeInfo* info_ = nullptr;
  std::vector<guint> ids_;
  bool knows_auto_;
  bool locked_ = false;
  int hint_reads_ = 0;
  std::vector<guint32> pids_asked_;
};

// Keeps the payloads of visibility events in order of arrival and drops events of other names.
class Recorder final : public EventSink {
 public:
  void emit(const std::string& name, const Json& payload) override {
    if (name == kVisibilityEvent) seen.push_back(payload);
  }
  std::vector<Json> seen;
};

// The payloads are compared whole, so a stray "reason" on a seen event would fail the tests as
// well.
const Json kSeen = Json{{"seen", true}};
const Json kLocked = Json{{"seen", false}, {"reason", "locked"}};

class VisibilityLock : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs an X display: run under scripts/with-xvfb";
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_window_set_default_size(window_, 320, 80);
    gtk_widget_show_all(GTK_WIDGET(window_));
    // A hidden bar is a reason of its own; these tests want only the lock.
    ASSERT_TRUE(run_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window_)); }));
  }
  void TearDown() override {
    // The watch was given raw pointers to the window and the view, so it goes first. The null
    // check below is for a SetUp that failed before making the window, since TearDown runs even
    // then.
    watch_.reset();
    if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
    // Keeps the address of a bus that has ended from reaching the next test.
    g_unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }

  VisibilityWatch& start_watch() {
    watch_ = std::make_unique<VisibilityWatch>(window_, view_, nullptr, events_);
    return *watch_;
  }
  bool reports(Unseen reason, const Json& last) {
    // State and last event are awaited together, as either may lag. The empty check must come
    // before back(), which is undefined on an empty vector.
    return run_until([&] { return watch_->current() == reason && !events_.seen.empty() && events_.seen.back() == last; });
  }

  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  Recorder events_;
  std::unique_ptr<VisibilityWatch> watch_;
};

struct LogindKind {
  const char* name;
  bool knows_auto;
  Announce announce;
};
// GoogleTest finds this by argument lookup and prints the name in failures instead of the struct's
// raw bytes.
void PrintTo(const LogindKind& kind, std::ostream* out) { *out << kind.name; }

class VisibilityLockFollows : public VisibilityLock, public ::testing::WithParamInterface<LogindKind> {};

TEST_P(VisibilityLockFollows, LockingPausesAndUnlockingResumes) {
  PrivateBus bus(PrivateBus::Kind::System);
  ASSERT_FALSE(bus.address().empty());
  StandInLogind logind(bus.address(), GetParam().knows_auto);
  VisibilityWatch& watch = start_watch();
  // Once the hint has been read the watch hears every change after it.
  ASSERT_TRUE(run_until([&] { return watch.lock_watch() == LockWatch::Following && logind.hint_reads() > 0; }));
  EXPECT_EQ(watch.current(), Unseen::None);

  logind.set_locked(true, GetParam().announce);
  ASSERT_TRUE(reports(Unseen::Locked, kLocked)) << "the lock was not seen";
  logind.set_locked(false, GetParam().announce);
  ASSERT_TRUE(reports(Unseen::None, kSeen)) << "the unlock was not seen";
  // The exact list also rules out repeats. The first entry is the report at start, before any
  // lock.
  EXPECT_EQ(events_.seen, (std::vector<Json>{kSeen, kLocked, kSeen}));

  // Where "auto" is answered the PID lookup must not be used at all; otherwise it is asked exactly
  // once, for this process.
  if (GetParam().knows_auto) {
    EXPECT_TRUE(logind.pids_asked().empty());
  } else {
    EXPECT_EQ(logind.pids_asked(), std::vector<guint32>{static_cast<guint32>(::getpid())});
  }
}

INSTANTIATE_TEST_SUITE_P(Logind, VisibilityLockFollows,
                         ::testing::Values(LogindKind{"SessionAuto", true, Announce::Value},
                                           LogindKind{"SessionAutoInvalidated", true, Announce::Invalidated},
                                           LogindKind{"SessionByPid", false, Announce::Value}),
                         [](const auto& info) { return std::string(info.param.name); });

// No signal is sent here, so the lock can be learnt from the initial read alone.
TEST_F(VisibilityLock, ASessionLockedAtStartIsSeen) {
  PrivateBus bus(PrivateBus::Kind::System);
  StandInLogind logind(bus.address(), true);
  logind.start_locked();
  start_watch();
  ASSERT_TRUE(reports(Unseen::Locked, kLocked));
}

TEST_F(VisibilityLock, WithoutASystemBusNothingIsLocked) {
  // The process id makes the name particular to this run; nothing here creates a socket there, so
  // the connection is refused at once.
  const std::string absent = std::filesystem::temp_directory_path() / ("no-bus-" + std::to_string(::getpid()));
  g_setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + absent).c_str(), TRUE);
  VisibilityWatch& watch = start_watch();
  ASSERT_TRUE(run_until([&] { return watch.lock_watch() == LockWatch::Absent; }));
  EXPECT_EQ(watch.current(), Unseen::None);
  EXPECT_EQ(events_.seen, std::vector<Json>{kSeen});
}

// The daemon runs but nobody owns the logind name, which must end in the same Absent state as
// having no bus.
TEST_F(VisibilityLock, WithoutLogindOnTheBusNothingIsLocked) {
  PrivateBus bus(PrivateBus::Kind::System);
  VisibilityWatch& watch = start_watch();
  ASSERT_TRUE(run_until([&] { return watch.lock_watch() == LockWatch::Absent; }));
  EXPECT_EQ(watch.current(), Unseen::None);
  EXPECT_EQ(events_.seen, std::vector<Json>{kSeen});
}

// While locked, losing logind or the bus itself must not leave the motion
// paused for good: nothing would ever announce the unlock.
TEST_F(VisibilityLock, LogindLeavingWhileLockedResumes) {
  PrivateBus bus(PrivateBus::Kind::System);
  StandInLogind logind(bus.address(), true);
  logind.start_locked();
  start_watch();
  ASSERT_TRUE(reports(Unseen::Locked, kLocked));
  logind.leave();
  ASSERT_TRUE(reports(Unseen::None, kSeen));
}

TEST_F(VisibilityLock, TheBusGoingAwayWhileLockedResumes) {
  PrivateBus bus(PrivateBus::Kind::System);
  StandInLogind logind(bus.address(), true);
  logind.start_locked();
  VisibilityWatch& watch = start_watch();
  ASSERT_TRUE(reports(Unseen::Locked, kLocked));
  bus.stop();
  ASSERT_TRUE(reports(Unseen::None, kSeen));
  EXPECT_EQ(watch.lock_watch(), LockWatch::Absent);
}

}  // namespace
}  // namespace quorvin::shell
