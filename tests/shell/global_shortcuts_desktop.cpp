// The capture key through the desktop portal's GlobalShortcuts, against a
// stand-in portal that this test serves on a connection of its own to a
// session bus the test starts.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

#include "private_bus.h"
#include "shell/global_shortcuts.h"

namespace quorvin::shell {
namespace {

constexpr const char* kAppId = "app.quorvin.desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";

// Runs the loop until `done` holds or `ms` pass; whether it held.
bool wait_until(const std::function<bool()>& done, int ms = 5000) {
  bool expired = false;
  // The iteration below blocks until some source is ready, so without this timer a wait on a
  // silent bus would never come back. The flag lives in this stack frame, so the timer must be
  // gone before the function returns: either it fired and removed itself, or it is removed by
  // hand.
  guint timer = g_timeout_add(ms, [](gpointer flag) -> gboolean {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
  }, &expired);
  while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
  // Only a timer that has not fired still has a source to remove; GLib complains about an id it no
  // longer knows.
  if (!expired) g_source_remove(timer);
  // Asked once more, so a condition that came true in the same iteration as the timeout still
  // counts as held.
  return done();
}

// One bus for the whole run, started before anything asks for the session bus.
bool test_bus_ready() {
  // Started on the first call and ended when the process exits. Its constructor points
  // DBUS_SESSION_BUS_ADDRESS at the new daemon, so a lookup of the session bus has to come after
  // this call.
  static PrivateBus bus;
  return bus.ready();
}

GDBusConnection* new_bus_connection() {
  if (!test_bus_ready()) {
    ADD_FAILURE() << "no dbus-daemon for the test's session bus";
    return nullptr;
  }
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (address == nullptr) {
    ADD_FAILURE() << "no session bus: " << error->message;
    g_error_free(error);
    return nullptr;
  }
  // The message bus flag has GDBus say Hello while it connects. That gives the connection its
  // unique name, without which it could neither own the portal's name nor be addressed as the
  // sender of a call.
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(address);
  if (bus == nullptr) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
  }
  return bus;
}

// How the stand-in answers BindShortcuts.
enum class Binding {
  Binds,         // lists the capture shortcut with the key it chose
  BindsUndescribed,  // lists it without saying which key
  BindsNothing,  // success with an empty list (KDE 5.27 for an unsandboxed program)
  Declines,      // response 1: the user said no
};

constexpr const char* kShortcutsXml = R"xml(<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession"><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="BindShortcuts">
      <arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <signal name="Activated"><arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.host.portal.Registry">
    <method name="Register"><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/></method>
  </interface>
  <interface name="org.freedesktop.portal.Settings">
    <property name="version" type="u" access="read"/>
  </interface>
</node>)xml";

// A desktop portal as far as the capture key needs one.
class StandInPortal {
 public:
  // The tests fill this in by position, as in {true, false, Binding::BindsUndescribed, true}, so
  // swapping two of the flags would change what they ask for without a compile error.
  struct Options {
    bool global_shortcuts = true;  // else a portal without the interface (the wlroots one)
    bool registry = true;          // the host registry of newer portals
    Binding binding = Binding::Binds;
    bool handle_as_string = false;  // portals before 1.17 sent the session handle as a string
  };

  // A failure to connect or to parse the XML returns early with the remaining members at their
  // null or zero defaults, which the destructor checks for.
  explicit StandInPortal(Options options) : options_(options) {
    bus_ = new_bus_connection();
    if (bus_ == nullptr) return;
    GError* error = nullptr;
    node_ = g_dbus_node_info_new_for_xml(kShortcutsXml, &error);
    if (node_ == nullptr) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return;
    }
    static const GDBusInterfaceVTable vtable = {&StandInPortal::on_call, &StandInPortal::on_get, nullptr, {}};
    std::vector<const char*> interfaces;
    // An interface left out here is refused by GDBus itself, so a call to it does not show up in
    // calls. Settings is served in either case, which keeps the object and the name present when
    // the desktop has no global shortcuts.
    if (options_.global_shortcuts) interfaces.push_back("org.freedesktop.portal.GlobalShortcuts");
    if (options_.registry) interfaces.push_back("org.freedesktop.host.portal.Registry");
    interfaces.push_back("org.freedesktop.portal.Settings");
    for (const char* name : interfaces) {
      GDBusInterfaceInfo* info = g_dbus_node_info_lookup_interface(node_, name);
      guint id = g_dbus_connection_register_object(bus_, kPath, info, &vtable, this, nullptr, &error);
      // Zero means the registration failed. It is stored all the same, and the destructor skips
      // it.
      if (id == 0) {
        ADD_FAILURE() << error->message;
        g_clear_error(&error);
      }
      objects_.push_back(id);
    }
    // Asked for after the objects are registered, so a program that finds the name also finds the
    // interfaces behind it.
    owner_ = g_bus_own_name_on_connection(
        bus_, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer self) { static_cast<StandInPortal*>(self)->owned_ = true; },
        nullptr, this, nullptr);
    // The name callback is delivered by the main loop, so the loop has to turn here; a test that
    // went on earlier could take the portal for absent.
    EXPECT_TRUE(wait_until([this] { return owned_; })) << "the stand-in portal did not get its name";
  }

  ~StandInPortal() {
    if (owner_ != 0) g_bus_unown_name(owner_);
    for (guint id : objects_) {
      if (id != 0) g_dbus_connection_unregister_object(bus_, id);
    }
    if (node_ != nullptr) g_dbus_node_info_unref(node_);
    if (bus_ != nullptr) {
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
  }

  // The user presses the bound key.
  void press(const std::string& session, const std::string& id, const char* token) {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    if (token != nullptr) g_variant_builder_add(&options, "{sv}", "activation_token", g_variant_new_string(token));
    // No destination is given, so the signal goes to whoever subscribed, whatever session it
    // names; telling its own presses apart is left to the client. The a{sv} in the format takes
    // the builder by pointer and ends it.
    g_dbus_connection_emit_signal(bus_, nullptr, kPath, "org.freedesktop.portal.GlobalShortcuts", "Activated",
                                  g_variant_new("(osta{sv})", session.c_str(), id.c_str(), guint64(123456), &options),
                                  nullptr);
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
  }

  // Methods that reached on_call, in order of arrival; property reads and calls that GDBus refuses
  // are not among them.
  std::vector<std::string> calls;
  std::string registered_app;
  std::string preferred_trigger;
  // Handle of the session created last, which a test passes to press() to pose as the desktop.
  std::string session;

 private:
  // Turns a unique bus name into the form handle paths use: ":1.42" becomes "1_42", since a path
  // element may hold neither a colon nor a dot.
  static std::string sender_part(const gchar* sender) {
    std::string part = sender[0] == ':' ? sender + 1 : sender;
    for (char& c : part) {
      if (c == '.') c = '_';
    }
    return part;
  }

  static std::string token_of(GVariant* options) {
    const gchar* token = nullptr;
    return g_variant_lookup(options, "handle_token", "&s", &token) ? token : "";
  }

  // Answers the call with its request handle, then the request's Response.
  void respond(GDBusMethodInvocation* invocation, const gchar* sender, const std::string& token, guint32 code,
               GVariant* results) {
    const std::string request = std::string(kPath) + "/request/" + sender_part(sender) + "/" + token;
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
    // Emitted after the reply on the same connection, so the caller gets the request handle before
    // the Response, and sent to that caller alone. The @ in the format takes over the floating
    // results, so whoever calls respond() must not unref them.
    g_dbus_connection_emit_signal(bus_, sender, request.c_str(), "org.freedesktop.portal.Request", "Response",
                                  g_variant_new("(u@a{sv})", code, results), nullptr);
  }

  static void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<StandInPortal*>(data);
    self->calls.push_back(method);
    if (g_strcmp0(method, "Register") == 0) {
      const gchar* app = nullptr;
      // The & borrows the string from the parameters, so it is copied into registered_app; the
      // null skips the options.
      g_variant_get(parameters, "(&s@a{sv})", &app, nullptr);
      self->registered_app = app;
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }
    if (g_strcmp0(method, "CreateSession") == 0) {
      GVariant* options = g_variant_get_child_value(parameters, 0);
      const gchar* session_token = nullptr;
      g_variant_lookup(options, "session_handle_token", "&s", &session_token);
      // Sender ":1.42" with token "s1" gives /org/freedesktop/portal/desktop/session/1_42/s1;
      // without a token the last part is "x". The token is borrowed from the options, so they are
      // released only after this copy.
      self->session = std::string(kPath) + "/session/" + sender_part(sender) + "/" + (session_token ? session_token : "x");
      GVariantBuilder results;
      g_variant_builder_init(&results, G_VARIANT_TYPE("a{sv}"));
      g_variant_builder_add(&results, "{sv}", "session_handle",
                            self->options_.handle_as_string ? g_variant_new_string(self->session.c_str())
                                                            : g_variant_new_object_path(self->session.c_str()));
      self->respond(invocation, sender, token_of(options), 0, g_variant_builder_end(&results));
      g_variant_unref(options);
      return;
    }
    if (g_strcmp0(method, "BindShortcuts") == 0) {
      GVariant* shortcuts = g_variant_get_child_value(parameters, 1);
      GVariant* options = g_variant_get_child_value(parameters, 3);
      GVariantIter iter;
      g_variant_iter_init(&iter, shortcuts);
      const gchar* id = nullptr;
      GVariant* properties = nullptr;
      std::string asked;
      // The @ hands out a new reference to the properties on each turn, hence the unref in the
      // body. The id is overwritten each time, so of several shortcuts only the last would be
      // listed back.
      while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
        const gchar* trigger = nullptr;
        if (g_variant_lookup(properties, "preferred_trigger", "&s", &trigger)) self->preferred_trigger = trigger;
        asked = id;
        g_variant_unref(properties);
      }
      GVariantBuilder bound;
      g_variant_builder_init(&bound, G_VARIANT_TYPE("a(sa{sv})"));
      // For BindsNothing and Declines the list stays empty, and the two differ only in the
      // response code sent below, 0 against 1. The other two list the id that was asked for, and
      // only Binds adds a trigger description.
      if (self->options_.binding == Binding::Binds || self->options_.binding == Binding::BindsUndescribed) {
        GVariantBuilder described;
        g_variant_builder_init(&described, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&described, "{sv}", "description", g_variant_new_string("Park a thought"));
        if (self->options_.binding == Binding::Binds) {
          g_variant_builder_add(&described, "{sv}", "trigger_description", g_variant_new_string("<Super>F9 (chosen)"));
        }
        g_variant_builder_add(&bound, "(sa{sv})", asked.c_str(), &described);
      }
      GVariantBuilder results;
      g_variant_builder_init(&results, G_VARIANT_TYPE("a{sv}"));
      g_variant_builder_add(&results, "{sv}", "shortcuts", g_variant_builder_end(&bound));
      self->respond(invocation, sender, token_of(options), self->options_.binding == Binding::Declines ? 1 : 0,
                    g_variant_builder_end(&results));
      g_variant_unref(options);
      g_variant_unref(shortcuts);
      return;
    }
    // Reached only by a method that is described in the XML but has no branch above. It still
    // needs an answer, or the caller would wait until its call times out.
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
  }

  static GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
                          gpointer) {
    // Both properties in the XML are a version of type u, so one answer fits them; a property of
    // another type would need a case of its own.
    return g_variant_new_uint32(1);
  }

  Options options_;
  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  std::vector<guint> objects_;
  guint owner_ = 0;
  bool owned_ = false;
};

// The program's side: the client on the program's own connection.
struct Client {
  explicit Client(const std::string& accelerator = "<Ctrl><Alt>p") {
    bus = new_bus_connection();
    shortcuts = std::make_unique<GlobalShortcuts>(
        bus, kAppId, accelerator, [this](const std::string& token) { presses.push_back(token); },
        [this](const ShortcutReport& report) { reports.push_back(report); });
  }
  ~Client() {
    // Released first, while the connection it was given and the vectors its callbacks append to
    // still exist. Left to member order, the vectors would be destroyed before it, as they are
    // declared after it.
    shortcuts.reset();
    if (bus != nullptr) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
  }
  // Any report ends the wait, whatever its outcome, so a test still has to check which one came.
  bool settled() { return wait_until([this] { return !reports.empty(); }); }

  GDBusConnection* bus = nullptr;
  std::unique_ptr<GlobalShortcuts> shortcuts;
  std::vector<std::string> presses;
  std::vector<ShortcutReport> reports;
};

TEST(PortalTrigger, WritesTheAcceleratorInTheShortcutsNotation) {
  struct Case {
    const char* accelerator;
    const char* trigger;
  };
  // The capital P case gives the same trigger as the small one, so the letter's case does not turn
  // into a SHIFT. Text that is no accelerator gives an empty trigger.
  for (const Case& c : {Case{"<Ctrl><Alt>p", "CTRL+ALT+p"}, Case{"<Super>space", "LOGO+space"},
                        Case{"<Control><Shift>F9", "CTRL+SHIFT+F9"}, Case{"<Ctrl><Alt>P", "CTRL+ALT+p"},
                        Case{"not a key", ""}}) {
    EXPECT_EQ(portal_trigger(c.accelerator), c.trigger) << c.accelerator;
  }
}

TEST(GlobalShortcuts, BindsThroughThePortalAfterRegisteringAndAPressStartsACapture) {
  StandInPortal portal({});
  Client client;
  ASSERT_TRUE(client.settled());
  // Refers into the vector, so it is read before the loop turns again: a further report could move
  // the elements.
  const ShortcutReport& report = client.reports.front();
  EXPECT_EQ(report.outcome, ShortcutOutcome::Bound);
  // The key the desktop chose, as it describes it.
  EXPECT_EQ(report.trigger, "<Super>F9 (chosen)");
  EXPECT_EQ(report.log_line, "[Shell] Capture key: <Super>F9 (chosen), bound by the desktop's global shortcuts");
  // The app id is known to the portal before the session that binds is made.
  EXPECT_EQ(portal.calls, (std::vector<std::string>{"Register", "CreateSession", "BindShortcuts"}));
  EXPECT_EQ(portal.registered_app, kAppId);
  EXPECT_EQ(portal.preferred_trigger, "CTRL+ALT+p");

  // Presses for another session or another shortcut are not ours.
  portal.press("/org/freedesktop/portal/desktop/session/1_999/other", kCaptureShortcutId, nullptr);
  portal.press(portal.session, "something-else", nullptr);
  portal.press(portal.session, kCaptureShortcutId, "token-1");
  // Signals from one connection arrive in the order they were sent, so once token-1 is here the
  // two foreign presses have had their turn. Finding token-1 alone therefore shows that they were
  // dropped.
  ASSERT_TRUE(wait_until([&] { return !client.presses.empty(); }));
  EXPECT_EQ(client.presses, std::vector<std::string>{"token-1"});
  portal.press(portal.session, kCaptureShortcutId, nullptr);
  ASSERT_TRUE(wait_until([&] { return client.presses.size() == 2; }));
  EXPECT_EQ(client.presses.back(), "");
}

TEST(GlobalShortcuts, AnOlderPortalBindsWithoutTheRegistryAndWithAStringHandle) {
  StandInPortal portal({true, false, Binding::BindsUndescribed, true});
  Client client;
  ASSERT_TRUE(client.settled());
  EXPECT_EQ(client.reports.front().outcome, ShortcutOutcome::Bound);
  // Bound without saying which key: the one asked for.
  EXPECT_EQ(client.reports.front().trigger, "Ctrl+Alt+P");
  // Register was refused as unknown, and the binding went on without it.
  EXPECT_EQ(portal.calls, (std::vector<std::string>{"CreateSession", "BindShortcuts"}));
  portal.press(portal.session, kCaptureShortcutId, nullptr);
  EXPECT_TRUE(wait_until([&] { return client.presses.size() == 1; }));
}

TEST(GlobalShortcuts, FallsBackToTheCommandWhenThePortalBindsNothing) {
  struct Case {
    Binding binding;
    const char* why;
  };
  // Both cases answer with an empty list; only the response code tells them apart, and the reason
  // in the log line has to follow it.
  for (const Case& c : {Case{Binding::BindsNothing, "its answer lists no shortcut"},
                        Case{Binding::Declines, "the user declined"}}) {
    StandInPortal portal({true, true, c.binding, false});
    Client client;
    ASSERT_TRUE(client.settled());
    const ShortcutReport& report = client.reports.front();
    EXPECT_EQ(report.outcome, ShortcutOutcome::BoundNothing);
    EXPECT_EQ(report.log_line, std::string("[Shell] The desktop's global shortcuts bound no capture key (") + c.why +
                                   "); bind the command \"quorvin --capture\" to a key in the desktop's keyboard "
                                   "settings");
    // A key the user sets later in the desktop's settings still reaches the session.
    portal.press(portal.session, kCaptureShortcutId, nullptr);
    EXPECT_TRUE(wait_until([&] { return client.presses.size() == 1; }));
  }
}

TEST(GlobalShortcuts, FallsBackToTheCommandWithoutAPortal) {
  {
    // Nobody owns the portal's name on this bus.
    Client client;
    ASSERT_TRUE(client.settled());
    EXPECT_EQ(client.reports.front().outcome, ShortcutOutcome::NoPortal);
    // Only the fixed parts of the line are compared; the reason between the parentheses is left
    // open.
    EXPECT_NE(client.reports.front().log_line.find("[Shell] No global shortcuts on this desktop ("), std::string::npos);
    EXPECT_NE(client.reports.front().log_line.find("bind the command \"quorvin --capture\""), std::string::npos);
  }
  {
    // A portal whose desktop has no global shortcuts (sway's).
    StandInPortal portal({false, true, Binding::Binds, false});
    Client client;
    ASSERT_TRUE(client.settled());
    EXPECT_EQ(client.reports.front().outcome, ShortcutOutcome::NoPortal);
    EXPECT_TRUE(portal.calls.empty());
  }
}

TEST(GlobalShortcuts, WithoutABusReportsFromTheLoop) {
  std::vector<ShortcutReport> reports;
  GlobalShortcuts shortcuts(nullptr, kAppId, "<Ctrl><Alt>p", nullptr,
                            [&](const ShortcutReport& report) { reports.push_back(report); });
  // The report must not come from inside the constructor, where the caller does not hold the
  // object yet. It is there only after wait_until has turned the loop.
  EXPECT_TRUE(reports.empty());
  ASSERT_TRUE(wait_until([&] { return !reports.empty(); }));
  EXPECT_EQ(reports.front().outcome, ShortcutOutcome::NoPortal);
}

}  // namespace
}  // namespace quorvin::shell
