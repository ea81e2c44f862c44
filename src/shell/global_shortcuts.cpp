#include "shell/global_shortcuts.h"

#include <gtk/gtk.h>

#include <memory>

#include "shell/capture_key.h"

namespace quorvin::shell {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
constexpr const char* kRegistryInterface = "org.freedesktop.host.portal.Registry";

// Finding the portal may start it (D-Bus activation), which takes a moment on
// a fresh login. Binding may ask the user first (GNOME shows a dialog), so its
// answer comes as a signal with no deadline of ours.
constexpr int kCallTimeoutMs = 25000;

constexpr const char* kBindTheCommand =
    "bind the command \"quorvin --capture\" to a key in the desktop's keyboard settings";

bool cancelled(GError* error) { return error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

std::string remote_error_text(GError* error) {
  if (error == nullptr) return "";
  g_dbus_error_strip_remote_error(error);
  return error->message;
}

}  // namespace

std::string portal_trigger(const std::string& accelerator) {
  guint key = 0;
  GdkModifierType mods = GdkModifierType(0);
  gtk_accelerator_parse(accelerator.c_str(), &key, &mods);
  if (key == 0) return "";
  const char* name = gdk_keyval_name(gdk_keyval_to_lower(key));
  if (name == nullptr) return "";
  std::string trigger;
  auto add = [&trigger](const char* part) {
    if (!trigger.empty()) trigger += "+";
    trigger += part;
  };
  if (mods & GDK_CONTROL_MASK) add("CTRL");
  if (mods & GDK_MOD1_MASK) add("ALT");
  if (mods & GDK_SHIFT_MASK) add("SHIFT");
  if (mods & (GDK_SUPER_MASK | GDK_META_MASK | GDK_MOD4_MASK)) add("LOGO");
  add(name);
  return trigger;
}

GlobalShortcuts::GlobalShortcuts(GDBusConnection* bus, std::string app_id, std::string accelerator,
                                 ActivatedHandler activated, SettledHandler settled)
    : bus_(bus != nullptr ? G_DBUS_CONNECTION(g_object_ref(bus)) : nullptr),
      cancellable_(g_cancellable_new()),
      app_id_(std::move(app_id)),
      accelerator_(std::move(accelerator)),
      activated_(std::move(activated)),
      settled_(std::move(settled)) {
  if (bus_ == nullptr) {
    // Reported from the loop, as every other outcome is, so the owner has
    // finished constructing when it hears it.
    idle_source_ = g_idle_add(
        [](gpointer data) -> gboolean {
          auto* self = static_cast<GlobalShortcuts*>(data);
          self->idle_source_ = 0;
          self->settle(ShortcutOutcome::NoPortal, "no session bus");
          return G_SOURCE_REMOVE;
        },
        this);
    return;
  }
  check_portal();
}

GlobalShortcuts::~GlobalShortcuts() {
  g_cancellable_cancel(cancellable_);
  if (idle_source_ != 0) g_source_remove(idle_source_);
  if (bus_ != nullptr) {
    if (response_subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_, response_subscription_);
    if (activated_subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_, activated_subscription_);
    if (!session_handle_.empty()) {
      // The desktop drops the binding with the session.
      g_dbus_connection_call(bus_, kPortalName, session_handle_.c_str(), kSessionInterface, "Close", nullptr,
                             nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
      g_dbus_connection_flush(bus_, nullptr, nullptr, nullptr);
    }
    g_object_unref(bus_);
  }
  g_object_unref(cancellable_);
}

std::string GlobalShortcuts::next_token() { return "quorvin" + std::to_string(++tokens_); }

std::string GlobalShortcuts::request_path(const std::string& token) const {
  // The portal names a request after the caller's unique name (":1.42" ->
  // "1_42") and the token the caller chose, so the caller can listen for the
  // answer before asking.
  std::string sender = g_dbus_connection_get_unique_name(bus_);
  if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

void GlobalShortcuts::settle(ShortcutOutcome outcome, const std::string& detail, const std::string& trigger) {
  if (report_) return;
  ShortcutReport report;
  report.outcome = outcome;
  // A desktop that binds without describing the key bound the one asked for.
  report.trigger = outcome == ShortcutOutcome::Bound && trigger.empty() ? accelerator_label(accelerator_) : trigger;
  switch (outcome) {
    case ShortcutOutcome::Bound:
      report.log_line = "[Shell] Capture key: " + report.trigger + ", bound by the desktop's global shortcuts";
      break;
    case ShortcutOutcome::BoundNothing:
      report.log_line = "[Shell] The desktop's global shortcuts bound no capture key (" + detail + "); " +
                        kBindTheCommand;
      break;
    case ShortcutOutcome::NoPortal:
      report.log_line = "[Shell] No global shortcuts on this desktop (" + detail + "); " + kBindTheCommand;
      break;
  }
  report_ = report;
  if (settled_) settled_(*report_);
}

void GlobalShortcuts::call_portal(const char* interface, const char* method, GVariant* parameters,
                                  const GVariantType* reply_type, PortalAnswer answered) {
  g_dbus_connection_call(
      bus_, kPortalName, kPortalPath, interface, method, parameters, reply_type, G_DBUS_CALL_FLAGS_NONE,
      kCallTimeoutMs, cancellable_,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<PortalAnswer> answered(static_cast<PortalAnswer*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        // Cancelled only by the destructor: the object is going, and its
        // handler must not run.
        if (!cancelled(error)) (*answered)(reply, error);
        if (reply != nullptr) g_variant_unref(reply);
        if (error != nullptr) g_error_free(error);
      },
      new PortalAnswer(std::move(answered)));
}

void GlobalShortcuts::check_portal() {
  call_portal("org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", kShortcutsInterface, "version"),
              G_VARIANT_TYPE("(v)"), [this](GVariant* reply, GError* error) {
                if (reply == nullptr) {
                  // No portal at all, or one whose desktop backend has no
                  // global shortcuts (the interface is then not exported).
                  settle(ShortcutOutcome::NoPortal, remote_error_text(error));
                  return;
                }
                register_app();
              });
}

void GlobalShortcuts::register_app() {
  // Newer portals know an unsandboxed program only once it says who it is;
  // older ones have no registry, and bind (or not) without it.
  call_portal(kRegistryInterface, "Register",
              g_variant_new("(s@a{sv})", app_id_.c_str(), g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
              nullptr, [this](GVariant*, GError*) { create_session(); });
}

void GlobalShortcuts::await_response(const std::string& path, void (GlobalShortcuts::*next)(guint32, GVariant*)) {
  if (response_subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_, response_subscription_);
  awaited_path_ = path;
  awaited_next_ = next;
  response_subscription_ =
      g_dbus_connection_signal_subscribe(bus_, kPortalName, kRequestInterface, "Response", path.c_str(), nullptr,
                                         G_DBUS_SIGNAL_FLAGS_NONE, &GlobalShortcuts::on_response, this, nullptr);
}

void GlobalShortcuts::on_response(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*,
                                  GVariant* parameters, gpointer data) {
  auto* self = static_cast<GlobalShortcuts*>(data);
  if (self->awaited_next_ == nullptr || self->awaited_path_ != path) return;
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
  guint32 code = 0;
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &code, &results);
  auto next = self->awaited_next_;
  self->awaited_next_ = nullptr;
  g_dbus_connection_signal_unsubscribe(self->bus_, self->response_subscription_);
  self->response_subscription_ = 0;
  (self->*next)(code, results);
  g_variant_unref(results);
}

void GlobalShortcuts::call_request(const char* method, GVariant* parameters, const char* failure) {
  // The call answers only the request's path; what was asked for comes in
  // the Response that await_response() listens for, so only a failed call
  // settles here.
  call_portal(kShortcutsInterface, method, parameters, G_VARIANT_TYPE("(o)"),
              [this, failure = std::string(failure)](GVariant* reply, GError* error) {
                if (reply == nullptr) settle(ShortcutOutcome::BoundNothing, failure + ": " + remote_error_text(error));
              });
}

void GlobalShortcuts::create_session() {
  const std::string token = next_token();
  await_response(request_path(token), &GlobalShortcuts::on_session_created);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(token.c_str()));
  call_request("CreateSession", g_variant_new("(a{sv})", &options), "creating a session failed");
}

void GlobalShortcuts::on_session_created(guint32 code, GVariant* results) {
  const gchar* handle = nullptr;
  // Portals before 1.17 sent the handle as a string, later ones as a path.
  if (!g_variant_lookup(results, "session_handle", "&s", &handle)) g_variant_lookup(results, "session_handle", "&o", &handle);
  if (code != 0 || handle == nullptr || !g_variant_is_object_path(handle)) {
    settle(ShortcutOutcome::BoundNothing, code != 0 ? "the session was refused" : "the session came without a handle");
    return;
  }
  session_handle_ = handle;
  // Presses arrive for as long as the session lives, also when the desktop
  // bound the key only later (KDE lets the user set it in its settings).
  activated_subscription_ = g_dbus_connection_signal_subscribe(
      bus_, kPortalName, kShortcutsInterface, "Activated", kPortalPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      &GlobalShortcuts::on_activated, this, nullptr);
  bind_shortcuts();
}

void GlobalShortcuts::bind_shortcuts() {
  const std::string token = next_token();
  await_response(request_path(token), &GlobalShortcuts::on_bound);

  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "description",
                        g_variant_new_string("Park a thought in Quorvin's parking lot"));
  const std::string trigger = portal_trigger(accelerator_);
  if (!trigger.empty()) g_variant_builder_add(&properties, "{sv}", "preferred_trigger", g_variant_new_string(trigger.c_str()));
  GVariantBuilder shortcuts;
  g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
  g_variant_builder_add(&shortcuts, "(sa{sv})", kCaptureShortcutId, &properties);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));

  call_request("BindShortcuts",
               g_variant_new("(oa(sa{sv})sa{sv})", session_handle_.c_str(), &shortcuts, "", &options),
               "binding failed");
}

void GlobalShortcuts::on_bound(guint32 code, GVariant* results) {
  if (code != 0) {
    settle(ShortcutOutcome::BoundNothing, code == 1 ? "the user declined" : "the desktop refused");
    return;
  }
  GVariant* shortcuts = g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
  std::optional<std::string> trigger;
  if (shortcuts != nullptr) {
    GVariantIter iter;
    g_variant_iter_init(&iter, shortcuts);
    const gchar* id = nullptr;
    GVariant* properties = nullptr;
    while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
      if (g_strcmp0(id, kCaptureShortcutId) == 0 && !trigger) {
        const gchar* description = nullptr;
        trigger = g_variant_lookup(properties, "trigger_description", "&s", &description) ? description : "";
      }
      g_variant_unref(properties);
    }
    g_variant_unref(shortcuts);
  }
  // KDE 5.27 answers success with no shortcut for a program it cannot name:
  // only a listed shortcut is a bound one.
  if (!trigger) {
    settle(ShortcutOutcome::BoundNothing, "its answer lists no shortcut");
    return;
  }
  settle(ShortcutOutcome::Bound, "", *trigger);
}

void GlobalShortcuts::on_activated(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                   GVariant* parameters, gpointer data) {
  auto* self = static_cast<GlobalShortcuts*>(data);
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
  const gchar* session = nullptr;
  const gchar* id = nullptr;
  guint64 timestamp = 0;
  GVariant* options = nullptr;
  g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, &timestamp, &options);
  std::string token;
  const gchar* activation = nullptr;
  if (g_variant_lookup(options, "activation_token", "&s", &activation)) token = activation;
  g_variant_unref(options);
  if (self->session_handle_ != session || g_strcmp0(id, kCaptureShortcutId) != 0) return;
  if (self->activated_) self->activated_(token);
}

}  // namespace quorvin::shell
