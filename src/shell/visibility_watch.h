#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>

#include "shell/visibility_rules.h"
#include "support/event_sink.h"
#include "telemetry/platform/platform_monitor.h"

namespace quorvin::shell {

// Sent to the page whenever the answer to "can anyone see the bar?" changes,
// and again after each page load: {"seen": true} or {"seen": false, "reason":
// "blanked" | "locked" | "hidden" | "idle"}.
inline constexpr const char* kVisibilityEvent = "shell:visibility";

// How far the watch has got with the session's lock: still asking logind,
// following the session's lock hint, or without one (no system bus, no
// logind on it, no session for this program, or the bus went away).
enum class LockWatch { Asking, Following, Absent };

// Watches whether anyone can see the bar: the screensaver and the monitor's
// power state (X11), the session's lock (logind, when there is a system bus),
// the window's own state, and the user's idle time as the activity monitor
// reads it on every desktop. Main thread only.
class VisibilityWatch {
 public:
  VisibilityWatch(GtkWindow* window, WebKitWebView* view, std::shared_ptr<telemetry::PlatformMonitor> monitor,
                  EventSink& events);
  ~VisibilityWatch();
  VisibilityWatch(const VisibilityWatch&) = delete;
  VisibilityWatch& operator=(const VisibilityWatch&) = delete;

  Unseen current() const { return reported_; }
  LockWatch lock_watch() const;

 private:
  struct X11Screen;
  struct Logind;

  SightFacts read_facts();
  void look();
  void schedule(std::chrono::milliseconds after);
  void report(Unseen reason, bool always);

  static gboolean on_timer(gpointer self);
  static gboolean on_window_changed(GtkWidget*, GdkEvent*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);

  GtkWindow* window_;
  WebKitWebView* view_;
  std::shared_ptr<telemetry::PlatformMonitor> monitor_;
  EventSink& events_;
  std::uint64_t idle_limit_seconds_ = kUnseenAfterIdleSeconds;
  std::unique_ptr<X11Screen> x11_;
  std::unique_ptr<Logind> logind_;
  Unseen reported_ = Unseen::None;
  bool reported_once_ = false;
  guint timer_ = 0;
};

}  // namespace quorvin::shell
