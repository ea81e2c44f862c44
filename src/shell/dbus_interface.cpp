/*
 * Offers the program's status and two commands on the session bus and broadcasts status changes.
 * export_on registers the object with GIO and then subscribes to the hub; from there GIO calls
 * on_method and on_property with the object as user data, while the hub calls announce. Reads and
 * broadcasts both build their values in desktop_property, so they agree on types. A new property
 * therefore has to go into the XML, kProperties and desktop_property alike.
 */
#include "shell/dbus_interface.h"

#include <unistd.h>

#include <iostream>

namespace quorvin::shell {

namespace {

constexpr const char* kIntrospection = R"(<node>
  <interface name="app.quorvin.desktop">
    <method name="Show"/>
    <method name="Park">
      <arg type="s" name="text" direction="in"/>
    </method>
    <property name="Version" type="u" access="read"/>
    <property name="State" type="s" access="read"/>
    <property name="Mode" type="s" access="read"/>
    <property name="ElapsedSeconds" type="u" access="read"/>
    <property name="PlannedSeconds" type="u" access="read"/>
    <property name="Bandwidth" type="u" access="read"/>
    <property name="Streak" type="u" access="read"/>
    <property name="Calibrated" type="b" access="read"/>
    <property name="Intervention" type="s" access="read"/>
    <property name="Line" type="s" access="read"/>
  </interface>
</node>)";

// The properties announce compares. desktop_property must know each name here, since announce uses
// its result without a null check; a name left out could be read but would not be signalled.
constexpr const char* kProperties[] = {"Version",   "State",  "Mode",       "ElapsedSeconds", "PlannedSeconds",
                                       "Bandwidth", "Streak", "Calibrated", "Intervention",   "Line"};

GDBusNodeInfo* introspection() {
  // Parsed once and kept for the life of the process, as the registration goes on using it; null
  // if the XML does not parse.
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return info;
}

// The caller's uid as the bus knows it; none when it cannot say.
std::optional<uid_t> caller_uid(GDBusConnection* connection, const gchar* sender) {
  if (sender == nullptr) return std::nullopt;
  // Blocks the calling thread for up to 2000 ms. A failure, a timeout or a reply of another type
  // than (u) gives null, and on_method then refuses the call.
  GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "GetConnectionUnixUser",
                                                g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"),
                                                G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (reply == nullptr) return std::nullopt;
  guint32 uid = 0;
  g_variant_get(reply, "(u)", &uid);
  g_variant_unref(reply);
  return static_cast<uid_t>(uid);
}

}  // namespace

// Returns a floating reference: GIO takes it over from on_property, and announce sinks it itself.
// D-Bus has no null value, so an absent mode or intervention becomes an empty string.
GVariant* desktop_property(const ProgramStatus& status, const std::string& name) {
  // Clamps first, as a plain cast would turn -1 into 4294967295.
  auto u = [](int value) { return g_variant_new_uint32(static_cast<guint32>(value < 0 ? 0 : value)); };
  if (name == "Version") return u(kStatusVersion);
  if (name == "State") return g_variant_new_string(status.state.c_str());
  if (name == "Mode") return g_variant_new_string(status.mode.value_or("").c_str());
  if (name == "ElapsedSeconds") return u(status.elapsed_seconds);
  if (name == "PlannedSeconds") return u(status.planned_seconds);
  if (name == "Bandwidth") return u(status.bandwidth);
  if (name == "Streak") return u(status.streak);
  if (name == "Calibrated") return g_variant_new_boolean(status.calibrated);
  if (name == "Intervention") return g_variant_new_string(status.intervention.value_or("").c_str());
  if (name == "Line") return g_variant_new_string(status_line(status).c_str());
  return nullptr;
}

std::unique_ptr<DesktopBusInterface> DesktopBusInterface::export_on(GDBusConnection* connection, StatusHub& hub,
                                                                   Actions actions) {
  if (connection == nullptr || introspection() == nullptr) return nullptr;
  std::unique_ptr<DesktopBusInterface> bus(new DesktopBusInterface(connection, hub, std::move(actions)));
  static const GDBusInterfaceVTable vtable = {on_method, on_property, nullptr, {}};
  GError* error = nullptr;
  bus->registration_ = g_dbus_connection_register_object(
      connection, kDesktopObjectPath, g_dbus_node_info_lookup_interface(introspection(), kDesktopInterface), &vtable,
      bus.get(), nullptr, &error);
  if (bus->registration_ == 0) {
    std::cerr << "[Shell] Warning: cannot export " << kDesktopInterface << " on the session bus: "
              << (error ? error->message : "unknown error") << std::endl;
    if (error) g_error_free(error);
    return nullptr;
  }
  DesktopBusInterface* self = bus.get();
  // Taken before subscribing, so the first announce compares with the present status and not with
  // a default one.
  bus->announced_ = hub.current();
  bus->subscription_ = hub.subscribe([self](const ProgramStatus& status) { self->announce(status); }, /*paced=*/true);
  std::cout << "[Shell] D-Bus: " << kDesktopInterface << " at " << kDesktopObjectPath << std::endl;
  return bus;
}

DesktopBusInterface::DesktopBusInterface(GDBusConnection* connection, StatusHub& hub, Actions actions)
    : connection_(G_DBUS_CONNECTION(g_object_ref(connection))), hub_(hub), actions_(std::move(actions)) {}

// The callbacks hold a raw pointer to this object, so both are removed before it goes; an id of 0
// means that step never happened. The connection is released last because unregistering needs it,
// and the hub must outlive the object.
DesktopBusInterface::~DesktopBusInterface() {
  if (subscription_ != 0) hub_.unsubscribe(subscription_);
  if (registration_ != 0) g_dbus_connection_unregister_object(connection_, registration_);
  g_object_unref(connection_);
}

void DesktopBusInterface::announce(const ProgramStatus& status) {
  GVariantBuilder changed;
  g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
  bool any = false;
  for (const char* name : kProperties) {
    // Sinking makes the floating values owned here; the builder takes its own reference to what it
    // keeps. Values are compared as published: elapsed seconds going from -1 to 0 are 0 both times
    // and add no entry.
    GVariant* before = g_variant_ref_sink(desktop_property(announced_, name));
    GVariant* now = g_variant_ref_sink(desktop_property(status, name));
    if (!g_variant_equal(before, now)) {
      g_variant_builder_add(&changed, "{sv}", name, now);
      any = true;
    }
    g_variant_unref(before);
    g_variant_unref(now);
  }
  announced_ = status;
  if (!any) {
    // g_variant_new below consumes the builder; on this path it has to be freed by hand.
    g_variant_builder_clear(&changed);
    return;
  }
  g_dbus_connection_emit_signal(connection_, nullptr, kDesktopObjectPath, "org.freedesktop.DBus.Properties",
                                "PropertiesChanged",
                                g_variant_new("(sa{sv}as)", kDesktopInterface, &changed, nullptr), nullptr);
}

void DesktopBusInterface::on_method(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*,
                                    const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                                    gpointer data) {
  auto* self = static_cast<DesktopBusInterface*>(data);
  auto uid = caller_uid(connection, sender);
  // A caller whose uid could not be found is refused like a stranger. Each path answers the
  // invocation once and returns, as answering gives up ownership of it.
  if (!uid || *uid != ::getuid()) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied",
                                               "Only the user who runs Quorvin may drive it");
    return;
  }
  std::string name = method;
  if (name == "Show") {
    self->actions_.show();
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  if (name == "Park") {
    const gchar* raw = nullptr;
    g_variant_get(parameters, "(&s)", &raw);
    std::string text = raw != nullptr ? raw : "";
    // Trimmed as the command line and the panel trim it.
    const char* blanks = " \t\r\n\f\v";
    auto first = text.find_first_not_of(blanks);
    // For two spaces, "buy milk", a space and a newline, first is 2 and the last non-blank 9, so 9
    // - 2 + 1 = 8 characters stay. Text of blanks alone gives npos, on which substr would throw.
    text = first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(blanks) - first + 1);
    if (text.empty()) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs",
                                                 "The thought is empty");
      return;
    }
    auto parked = self->actions_.park(text);
    if (!parked) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                 parked.error().c_str());
      return;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
}

GVariant* DesktopBusInterface::on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                           const gchar* name, GError** error, gpointer data) {
  auto* self = static_cast<DesktopBusInterface*>(data);
  // Reads the hub's present status, not announced_, so a read can be ahead of the last signal. GIO
  // requires the error to be set when null is returned.
  GVariant* value = desktop_property(self->hub_.current(), name);
  if (value == nullptr) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", name);
  return value;
}

}  // namespace quorvin::shell
