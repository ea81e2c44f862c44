#include "shell/visibility_watch.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <gdk/gdkx.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>
// Xlib names a constant None, as the reasons do; the X code here never uses it.
#undef None

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>

namespace quorvin::shell {

// The screen's own state on X11: the MIT screensaver (on, or cycling its
// pictures) and the monitor's DPMS power level. The xcb connection is the
// watch's own, read on the main thread only; DPMS is asked on GDK's display.
struct VisibilityWatch::X11Screen {
  xcb_connection_t* conn = nullptr;
  xcb_window_t root = 0;
  bool screensaver = false;
  Display* display = nullptr;
  bool dpms = false;

  explicit X11Screen(GdkDisplay* gdk) {
    display = gdk_x11_display_get_xdisplay(gdk);
    int event_base = 0;
    int error_base = 0;
    dpms = DPMSQueryExtension(display, &event_base, &error_base) && DPMSCapable(display);
    conn = xcb_connect(gdk_display_get_name(gdk), nullptr);
    if (xcb_connection_has_error(conn) != 0) return;
    root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn, &xcb_screensaver_id);
    screensaver = ext != nullptr && ext->present;
  }
  ~X11Screen() {
    if (conn != nullptr) xcb_disconnect(conn);
  }

  bool blanked() const {
    if (screensaver && xcb_connection_has_error(conn) == 0) {
      auto cookie = xcb_screensaver_query_info(conn, root);
      if (auto* reply = xcb_screensaver_query_info_reply(conn, cookie, nullptr)) {
        const bool on = reply->state == XCB_SCREENSAVER_STATE_ON || reply->state == XCB_SCREENSAVER_STATE_CYCLE;
        std::free(reply);
        if (on) return true;
      }
    }
    if (dpms) {
      CARD16 level = DPMSModeOn;
      BOOL enabled = False;
      if (DPMSInfo(display, &level, &enabled) && enabled && level != DPMSModeOn) return true;
    }
    return false;
  }
};

// logind's lock hint for this program's session, followed through the
// session object's property changes. Without a system bus or logind (a
// container, a virtual display in a test) there is simply no lock to see.
//
// The session is asked for by its own object path: logind answers calls on
// /org/freedesktop/login1/session/auto, but announces changes only on the
// session's real path, so a proxy on "auto" reads the hint once and never
// hears it change.
//
// The connection is the watch's own rather than GIO's shared system bus,
// which ends the whole process when the bus goes away; here a bus that goes
// away only means no lock is seen any more.
struct VisibilityWatch::Logind {
  static constexpr const char* kName = "org.freedesktop.login1";

  VisibilityWatch* owner;
  GCancellable* cancellable = g_cancellable_new();
  GDBusConnection* bus = nullptr;
  GDBusProxy* session = nullptr;
  LockWatch state = LockWatch::Asking;
  bool locked = false;

  explicit Logind(VisibilityWatch* watch) : owner(watch) {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (address == nullptr) {
      g_error_free(error);
      state = LockWatch::Absent;
      return;
    }
    g_dbus_connection_new_for_address(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancellable, on_bus, this);
    g_free(address);
  }
  ~Logind() {
    g_cancellable_cancel(cancellable);
    g_object_unref(cancellable);
    if (session != nullptr) {
      g_signal_handlers_disconnect_by_data(session, this);
      g_object_unref(session);
    }
    if (bus != nullptr) {
      g_signal_handlers_disconnect_by_data(bus, this);
      g_dbus_connection_close(bus, nullptr, nullptr, nullptr);
      g_object_unref(bus);
    }
  }

  // Gives up on the lock: nothing more will be heard, so nothing is locked.
  void lose() {
    state = LockWatch::Absent;
    const bool before = locked;
    locked = false;
    if (before) owner->look();
  }

  void read() {
    GVariant* hint = g_dbus_proxy_get_cached_property(session, "LockedHint");
    locked = hint != nullptr && g_variant_is_of_type(hint, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(hint);
    if (hint != nullptr) g_variant_unref(hint);
  }

  // Cancelled means the watch is gone and `data` with it.
  static bool cancelled(GError* error) { return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

  static void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_finish(result, &error);
    if (bus == nullptr) {
      const bool gone = cancelled(error);
      g_error_free(error);
      if (!gone) static_cast<Logind*>(data)->lose();
      return;
    }
    auto* self = static_cast<Logind*>(data);
    self->bus = bus;
    g_signal_connect(bus, "closed", G_CALLBACK(on_closed), self);
    // "auto" is the caller's own session, or the user's graphical one when
    // the caller runs outside any session (started by a service manager).
    self->ask("GetSession", g_variant_new("(s)", "auto"), on_session_named);
  }

  void ask(const char* method, GVariant* args, GAsyncReadyCallback done) {
    g_dbus_connection_call(bus, kName, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", method, args,
                           G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable, done, this);
  }

  // Answers the session's object path, or empty (and frees the error) when
  // logind did not name one.
  static std::string session_path(GObject* bus, GAsyncResult* result, bool& gone) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    gone = false;
    if (reply == nullptr) {
      gone = cancelled(error);
      g_error_free(error);
      return "";
    }
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    std::string out = path;
    g_variant_unref(reply);
    return out;
  }

  static void on_session_named(GObject* bus, GAsyncResult* result, gpointer data) {
    bool gone = false;
    const std::string path = session_path(bus, result, gone);
    if (gone) return;
    auto* self = static_cast<Logind*>(data);
    if (!path.empty()) return self->follow(path);
    // A logind older than "auto" knows the session by a process in it.
    self->ask("GetSessionByPID", g_variant_new("(u)", static_cast<guint32>(::getpid())), on_session_of_pid);
  }

  static void on_session_of_pid(GObject* bus, GAsyncResult* result, gpointer data) {
    bool gone = false;
    const std::string path = session_path(bus, result, gone);
    if (gone) return;
    auto* self = static_cast<Logind*>(data);
    if (path.empty()) return self->lose();
    self->follow(path);
  }

  void follow(const std::string& path) {
    // A change announced without its value is asked for, so an invalidated
    // hint is not mistaken for an unlocked session.
    g_dbus_proxy_new(bus,
                     GDBusProxyFlags(G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START |
                                     G_DBUS_PROXY_FLAGS_GET_INVALIDATED_PROPERTIES),
                     nullptr, kName, path.c_str(), "org.freedesktop.login1.Session", cancellable, on_proxy, this);
  }

  static void on_proxy(GObject*, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GDBusProxy* proxy = g_dbus_proxy_new_finish(result, &error);
    if (proxy == nullptr) {
      const bool gone = cancelled(error);
      g_error_free(error);
      if (!gone) static_cast<Logind*>(data)->lose();
      return;
    }
    auto* self = static_cast<Logind*>(data);
    self->session = proxy;
    self->state = LockWatch::Following;
    g_signal_connect(proxy, "g-properties-changed", G_CALLBACK(on_changed), self);
    self->read();
    if (self->locked) self->owner->look();
  }

  static void on_changed(GDBusProxy*, GVariant*, GStrv, gpointer data) {
    auto* self = static_cast<Logind*>(data);
    const bool before = self->locked;
    self->read();
    if (self->locked != before) self->owner->look();
  }

  static void on_closed(GDBusConnection*, gboolean, GError*, gpointer data) { static_cast<Logind*>(data)->lose(); }
};

VisibilityWatch::VisibilityWatch(GtkWindow* window, WebKitWebView* view,
                                 std::shared_ptr<telemetry::PlatformMonitor> monitor, EventSink& events)
    : window_(window), view_(view), monitor_(std::move(monitor)), events_(events) {
#ifdef QUORVIN_TEST_AUTOMATION
  // Test builds: a desktop test shortens the two minutes rather than wait them out.
  if (const char* limit = std::getenv("QUORVIN_TEST_UNSEEN_IDLE_SECONDS")) {
    char* end = nullptr;
    const unsigned long long seconds = std::strtoull(limit, &end, 10);
    if (end != limit && *end == '\0') idle_limit_seconds_ = seconds;
  }
#endif
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  if (GDK_IS_X11_DISPLAY(display)) x11_ = std::make_unique<X11Screen>(display);
  logind_ = std::make_unique<Logind>(this);
  g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_changed), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(on_window_changed), this);
  g_signal_connect(window_, "unmap-event", G_CALLBACK(on_window_changed), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  look();
}

VisibilityWatch::~VisibilityWatch() {
  if (timer_ != 0) g_source_remove(timer_);
  if (window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(window_, this);
    g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  }
  if (view_ != nullptr) {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  }
}

LockWatch VisibilityWatch::lock_watch() const { return logind_ ? logind_->state : LockWatch::Absent; }

SightFacts VisibilityWatch::read_facts() {
  SightFacts facts;
  facts.screen_blanked = x11_ && x11_->blanked();
  facts.session_locked = logind_ && logind_->locked;
  if (window_ != nullptr) {
    GtkWidget* widget = GTK_WIDGET(window_);
    GdkWindow* gdk = gtk_widget_get_window(widget);
    const GdkWindowState state = gdk != nullptr ? gdk_window_get_state(gdk) : GdkWindowState(0);
    facts.window_hidden = !gtk_widget_get_mapped(widget) ||
                          (state & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN)) != 0;
  }
  // Every desktop's monitor answers this its own way; a desktop that cannot
  // tell leaves it unknown, and only the other facts decide.
  if (monitor_) {
    if (auto idle = monitor_->get_idle_time_seconds()) facts.idle_seconds = *idle;
  }
  return facts;
}

void VisibilityWatch::look() {
  const SightFacts facts = read_facts();
  const Unseen reason = why_unseen(facts, idle_limit_seconds_);
  report(reason, false);
  schedule(next_look(facts, reason, idle_limit_seconds_));
}

void VisibilityWatch::schedule(std::chrono::milliseconds after) {
  if (timer_ != 0) g_source_remove(timer_);
  timer_ = g_timeout_add(static_cast<guint>(after.count()), on_timer, this);
}

void VisibilityWatch::report(Unseen reason, bool always) {
  if (!always && reported_once_ && reason == reported_) return;
  reported_ = reason;
  reported_once_ = true;
  Json payload = Json::object();
  payload["seen"] = reason == Unseen::None;
  if (reason != Unseen::None) payload["reason"] = unseen_name(reason);
  events_.emit(kVisibilityEvent, payload);
}

gboolean VisibilityWatch::on_timer(gpointer data) {
  auto* self = static_cast<VisibilityWatch*>(data);
  self->timer_ = 0;
  self->look();
  return G_SOURCE_REMOVE;
}

gboolean VisibilityWatch::on_window_changed(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<VisibilityWatch*>(data)->look();
  return FALSE;
}

void VisibilityWatch::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // A page that loads again (after its process was lost) starts out moving:
  // tell it what the watch last saw.
  auto* self = static_cast<VisibilityWatch*>(data);
  if (event == WEBKIT_LOAD_FINISHED) self->report(self->reported_, true);
}

}  // namespace quorvin::shell
