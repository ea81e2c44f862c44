#include "shell/visibility_watch.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <gdk/gdkx.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>
// Xlib names a constant None, as the reasons do; the X code here never uses it.
#undef None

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
struct VisibilityWatch::Logind {
  VisibilityWatch* owner;
  GCancellable* cancellable = g_cancellable_new();
  GDBusProxy* session = nullptr;
  bool locked = false;

  explicit Logind(VisibilityWatch* watch) : owner(watch) {
    // "auto" is the caller's own session, or the user's graphical one when the
    // caller runs outside any session (started by a service manager).
    g_dbus_proxy_new_for_bus(G_BUS_TYPE_SYSTEM, G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START, nullptr,
                             "org.freedesktop.login1", "/org/freedesktop/login1/session/auto",
                             "org.freedesktop.login1.Session", cancellable, on_proxy, this);
  }
  ~Logind() {
    g_cancellable_cancel(cancellable);
    g_object_unref(cancellable);
    if (session != nullptr) {
      g_signal_handlers_disconnect_by_data(session, this);
      g_object_unref(session);
    }
  }

  void read() {
    GVariant* hint = g_dbus_proxy_get_cached_property(session, "LockedHint");
    locked = hint != nullptr && g_variant_is_of_type(hint, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(hint);
    if (hint != nullptr) g_variant_unref(hint);
  }

  static void on_proxy(GObject*, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GDBusProxy* proxy = g_dbus_proxy_new_for_bus_finish(result, &error);
    if (proxy == nullptr) {
      // Cancelled means the watch is gone; anything else means no logind here.
      g_error_free(error);
      return;
    }
    auto* self = static_cast<Logind*>(data);
    self->session = proxy;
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
