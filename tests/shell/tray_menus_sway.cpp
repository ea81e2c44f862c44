// The tray on a Wayland desktop, under a headless sway (scripts/with-sway)
// with a private session bus this test starts itself: the StatusNotifier icon
// registers with a stand-in watcher (the desktop's tray), and the bar's own
// menu, the path that remains where no tray is hosted, offers exactly what
// the tray's menu offers, each entry doing the same.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "private_bus.h"
#include "shell/tray.h"
#include "shell/tray_menu.h"

namespace quorvin::shell {
namespace {

namespace fs = std::filesystem;

// Runs the default main context until the condition holds or the time is up. The timer also wakes
// an iteration that would otherwise block for good when no event comes. The condition is evaluated
// once more at the end, so it must bear repeated calls; it may itself call wait_until, as the menu
// comparison below does.
bool wait_until(const std::function<bool()>& done, int ms = 10000) {
  bool expired = false;
  guint timer = g_timeout_add(ms, [](gpointer flag) -> gboolean {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
  }, &expired);
  while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
  // A timer that fired has already removed itself. One still pending must go, because it points at
  // a local flag.
  if (!expired) g_source_remove(timer);
  return done();
}

// GDBus checks incoming calls against this description, so on_call sees only the methods declared
// here, with the argument types given.
constexpr const char* kWatcherXml = R"xml(<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
</interface></node>)xml";

// The desktop's tray, as far as an item sees it: owns the watcher's name and
// keeps the items that register.
class StandInWatcher {
 public:
  // The common form in which the tray's menu and the bar's menu are compared.
  struct Entry {
    std::string label;
    bool enabled = true;
    int toggle = -1;  // -1: not a check item
    // The dbusmenu id that click() sends back. It stays 0 for entries read from the bar's menu.
    int id = 0;
  };

  // Opens a connection of its own instead of the process-wide shared one, so the watcher talks to
  // the tray over the bus like a separate program. The session bus must be up before this runs.
  StandInWatcher() {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    bus_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    if (bus_ == nullptr) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      // The members keep their null and zero values here, which the destructor tests one by one.
      return;
    }
    node_ = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    static const GDBusInterfaceVTable vtable = {&StandInWatcher::on_call, &StandInWatcher::on_get, nullptr, {}};
    // The object is exported before the name is requested, so whoever sees the name appear can
    // call it at once.
    object_ = g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", node_->interfaces[0], &vtable, this,
                                                nullptr, nullptr);
    owner_ = g_bus_own_name_on_connection(
        bus_, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer self) { static_cast<StandInWatcher*>(self)->owned_ = true; },
        nullptr, this, nullptr);
    // The name is granted through a callback from the main loop. Waiting here means that a tray
    // created afterwards finds the watcher in place.
    EXPECT_TRUE(wait_until([this] { return owned_; }));
  }
  ~StandInWatcher() {
    if (owner_ != 0) g_bus_unown_name(owner_);
    if (object_ != 0) g_dbus_connection_unregister_object(bus_, object_);
    if (node_ != nullptr) g_dbus_node_info_unref(node_);
    if (bus_ != nullptr) {
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
  }

  bool registered() const { return !item_name_.empty(); }

  // The item lives in this same process: the call is answered while the
  // loop runs, so it is made asynchronously and waited for.
  GVariant* call(const std::string& path, const char* interface, const char* method, GVariant* args,
                 const char* reply_type) {
    // This lives on the stack and the callback writes into it. The call's limit of 5000 ms is
    // shorter than the 10000 ms of wait_until, so even a timeout is reported before the function
    // returns.
    struct Answer {
      bool done = false;
      GVariant* reply = nullptr;
      std::string error;
    } answer;
    g_dbus_connection_call(
        bus_, item_name_.c_str(), path.c_str(), interface, method, args, G_VARIANT_TYPE(reply_type),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* answer = static_cast<Answer*>(data);
          GError* error = nullptr;
          answer->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
          if (error != nullptr) {
            answer->error = error->message;
            g_error_free(error);
          }
          answer->done = true;
        },
        &answer);
    wait_until([&] { return answer.done; });
    // The caller owns the returned reply and has to unref it; on failure it gets null and the test
    // is already marked as failed.
    if (answer.reply == nullptr) ADD_FAILURE() << interface << "." << method << ": " << answer.error;
    return answer.reply;
  }

  // Asks the item for its Menu property on each call. The answer is a variant inside a tuple, and
  // the path is copied out before both are released. An empty string means the call failed.
  std::string menu_path() {
    GVariant* reply = call(item_path_, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"), "(v)");
    if (reply == nullptr) return "";
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    std::string path = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    g_variant_unref(reply);
    return path;
  }

  // The item's menu as the tray reads it (com.canonical.dbusmenu), without
  // separators and hidden entries.
  std::vector<Entry> menu() {
    std::vector<Entry> entries;
    const std::string path = menu_path();
    if (path.empty()) return entries;
    // Parent 0 is the root, depth -1 asks for all levels, and the empty name list asks for all
    // properties.
    GVariant* reply = call(path, "com.canonical.dbusmenu", "GetLayout", g_variant_new("(ii@as)", 0, -1,
                                                                                       g_variant_new_strv(nullptr, 0)),
                           "(u(ia{sv}av))");
    if (reply == nullptr) return entries;
    // The reply is a revision followed by the root node, and a node is its id, its properties and
    // its children; hence indexes 1 and 2.
    GVariant* layout = g_variant_get_child_value(reply, 1);
    GVariant* children = g_variant_get_child_value(layout, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
      GVariant* boxed = g_variant_get_child_value(children, i);
      GVariant* child = g_variant_get_variant(boxed);
      gint32 id = 0;
      GVariant* props = nullptr;
      // The null skips the child's own children, so entries of a submenu are not listed.
      g_variant_get(child, "(i@a{sv}@av)", &id, &props, nullptr);
      const gchar* type = nullptr;
      // A dbusmenu item may leave out properties that have their default value, so a missing one
      // counts as visible here and as enabled below.
      gboolean visible = TRUE;
      g_variant_lookup(props, "visible", "b", &visible);
      if (!(g_variant_lookup(props, "type", "&s", &type) && g_strcmp0(type, "separator") == 0) && visible) {
        Entry entry;
        entry.id = id;
        const gchar* label = nullptr;
        if (g_variant_lookup(props, "label", "&s", &label)) {
          // Underscores mark mnemonics in dbusmenu labels: "_Open" becomes "Open". Each underscore
          // is dropped, a doubled one too.
          for (const gchar* p = label; *p != '\0'; ++p) {
            if (*p != '_') entry.label += *p;
          }
        }
        gboolean enabled = TRUE;
        if (g_variant_lookup(props, "enabled", "b", &enabled)) entry.enabled = enabled;
        const gchar* toggle_type = nullptr;
        gint32 state = 0;
        // An empty toggle type is treated like a missing one and leaves -1. A check item without a
        // state counts as unchecked.
        if (g_variant_lookup(props, "toggle-type", "&s", &toggle_type) && *toggle_type != '\0') {
          entry.toggle = g_variant_lookup(props, "toggle-state", "i", &state) ? state : 0;
        }
        entries.push_back(entry);
      }
      // The label and type strings point into props, so it is released only after the entry has
      // its own copy.
      g_variant_unref(props);
      g_variant_unref(child);
      g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(layout);
    g_variant_unref(reply);
    return entries;
  }

  // A click on the entry, as the desktop's tray sends it.
  void click(int id) {
    const std::string path = menu_path();
    // The empty reply only acknowledges the event; the test waits separately for the resulting
    // action.
    GVariant* reply = call(path, "com.canonical.dbusmenu", "Event",
                           g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), "()");
    if (reply != nullptr) g_variant_unref(reply);
  }

 private:
  static void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<StandInWatcher*>(data);
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
      const gchar* service = nullptr;
      g_variant_get(parameters, "(&s)", &service);
      // An item names either its object path (on the caller's connection) or its bus name.
      if (service[0] == '/') {
        // With a path such as "/Item" from sender ":1.7", the item is later called at ":1.7" and
        // "/Item". A later registration replaces the earlier one.
        self->item_name_ = sender;
        self->item_path_ = service;
      } else {
        self->item_name_ = service;
        self->item_path_ = "/StatusNotifierItem";
      }
    }
    // Host registrations are acknowledged too, without being stored. Without an answer the caller
    // would wait until its timeout.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                          gpointer data) {
    auto* self = static_cast<StandInWatcher*>(data);
    // Reports a host although none has to register, so the item finds a desktop that shows trays.
    if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
    if (g_strcmp0(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    // The remaining property lists the item as name and path joined, such as ":1.7/Item", or as an
    // empty array before registration.
    const std::string item = self->item_name_ + self->item_path_;
    const gchar* items[] = {item.c_str(), nullptr};
    return g_variant_new_strv(self->registered() ? items : nullptr, self->registered() ? 1 : 0);
  }

  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  guint object_ = 0;
  guint owner_ = 0;
  bool owned_ = false;
  // Empty until an item registers; registered() relies on that.
  std::string item_name_;
  std::string item_path_;
};

// Applies the same filter as StandInWatcher::menu(), so positions in both lists match. Labels are
// taken as they are, underscores included. Only the list is freed, since the menu owns the
// widgets.
std::vector<StandInWatcher::Entry> bar_entries(GtkMenu* menu) {
  std::vector<StandInWatcher::Entry> entries;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* l = children; l != nullptr; l = l->next) {
    GtkWidget* item = GTK_WIDGET(l->data);
    if (GTK_IS_SEPARATOR_MENU_ITEM(item) || !gtk_widget_get_visible(item)) continue;
    StandInWatcher::Entry entry;
    entry.label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
    entry.enabled = gtk_widget_get_sensitive(item);
    if (GTK_IS_CHECK_MENU_ITEM(item)) entry.toggle = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)) ? 1 : 0;
    entries.push_back(entry);
  }
  g_list_free(children);
  return entries;
}

std::string describe(const std::vector<StandInWatcher::Entry>& entries) {
  std::string text;
  for (const auto& e : entries) {
    // A greyed, checked entry "A" reads "[A (grey) (checked)] "; a toggle of -1 adds nothing.
    text += "[" + e.label + (e.enabled ? "" : " (grey)") + (e.toggle < 0 ? "" : e.toggle ? " (checked)" : " (unchecked)") + "] ";
  }
  return text;
}

// Order counts, but the id does not, because only the tray's entries carry one.
bool same(const std::vector<StandInWatcher::Entry>& a, const std::vector<StandInWatcher::Entry>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].label != b[i].label || a[i].enabled != b[i].enabled || a[i].toggle != b[i].toggle) return false;
  }
  return true;
}

TEST(TrayOnWayland, TheIconRegistersAndTheBarsMenuOffersWhatTheTraysMenuDoes) {
  ASSERT_NE(std::getenv("WAYLAND_DISPLAY"), nullptr) << "run under scripts/with-sway";
  PrivateBus bus;
  ASSERT_TRUE(bus.ready());
  // This has to precede the GTK initialisation to take effect; it keeps GTK from falling back to
  // X11.
  gdk_set_allowed_backends("wayland");
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "GTK found no Wayland display";

  StandInWatcher watcher;
  // Declared before the tray, whose callback refers to it, and so destroyed after it.
  std::vector<TrayAction> actions;
  Tray tray([&](TrayAction action, guint32) { actions.push_back(action); }, "");
  // Both ends must agree: the watcher has received the registration and the tray has noticed that
  // it is shown.
  ASSERT_TRUE(wait_until([&] { return watcher.registered() && tray.shown_in_tray(); }))
      << "the icon never registered with the desktop's tray";

  // Every action of the menu's model is in the bar's menu, in every state;
  // among them the ones a desktop without a tray cannot do without.
  std::vector<TrayAction> every;
  // The menu of a default status sets the expected actions and their order for all the states
  // below.
  for (const TrayItem& item : tray_menu(DesktopStatus{})) every.push_back(item.action);
  for (TrayAction needed : {TrayAction::ToggleBar, TrayAction::ParkingLot, TrayAction::StartSession,
                            TrayAction::History, TrayAction::ToggleAutostart, TrayAction::Quit}) {
    EXPECT_NE(std::find(every.begin(), every.end(), needed), every.end()) << static_cast<int>(needed);
  }
  for (const DesktopStatus& status :
       {DesktopStatus{true, PageActivity::Idle, false, false}, DesktopStatus{false, PageActivity::Session, true, true},
        DesktopStatus{true, PageActivity::Busy, false, false}}) {
    tray.update(status);
    const auto bar = bar_entries(tray.bar_menu());
    const auto model = tray_menu(status);
    // Fatal on a mismatch, because the loop below indexes the bar's entries by this size.
    ASSERT_EQ(bar.size(), every.size()) << describe(bar);
    for (size_t i = 0; i < every.size(); ++i) {
      EXPECT_EQ(model[i].action, every[i]);
      EXPECT_EQ(bar[i].label, model[i].label);
    }
    // And the tray's menu, as the desktop reads it, says the same.
    std::vector<StandInWatcher::Entry> tray_entries;
    // Updates reach the exported menu through the main loop, so it is read again until it matches.
    // The last reading stays in tray_entries for the failure message.
    EXPECT_TRUE(wait_until([&] { return same(tray_entries = watcher.menu(), bar); }))
        << "tray: " << describe(tray_entries) << "\nbar:  " << describe(bar);
  }

  // Each entry does the same from both menus.
  tray.update(DesktopStatus{true, PageActivity::Idle, false, false});
  std::vector<TrayAction> from_bar;
  GList* children = gtk_container_get_children(GTK_CONTAINER(tray.bar_menu()));
  for (GList* l = children; l != nullptr; l = l->next) {
    if (GTK_IS_SEPARATOR_MENU_ITEM(l->data)) continue;
    gtk_menu_item_activate(GTK_MENU_ITEM(l->data));
  }
  g_list_free(children);
  // Activation calls the callback directly, so nothing is waited for. The swap also empties
  // actions for the clicks that follow.
  from_bar.swap(actions);
  EXPECT_EQ(from_bar, every);
  for (const auto& entry : watcher.menu()) watcher.click(entry.id);
  // Clicks travel over the bus, so their actions may arrive later. The count is awaited first,
  // then the order is compared.
  EXPECT_TRUE(wait_until([&] { return actions.size() == every.size(); }));
  EXPECT_EQ(actions, from_bar);
}

}  // namespace
}  // namespace quorvin::shell
