#include "shell/wayland_focus_return.h"

#include <iostream>

#include "shell/capture_probe.h"
#include "support/platform.h"
#include "telemetry/app_control.h"
#include "telemetry/platform/factory.h"
#include "telemetry/platform/platform_monitor.h"

namespace quorvin::shell {

WaylandFocusReturn::WaylandFocusReturn(Frontmost frontmost, FocusApp focus_app)
    : frontmost_(std::move(frontmost)), focus_app_(std::move(focus_app)) {}

WaylandFocusReturn::~WaylandFocusReturn() { stop_waiting(); }

void WaylandFocusReturn::stop_waiting() {
  if (waiting_clock_ != nullptr) {
    g_signal_handler_disconnect(waiting_clock_, waiting_handler_);
    g_object_unref(waiting_clock_);
  }
  waiting_clock_ = nullptr;
  waiting_handler_ = 0;
}

void WaylandFocusReturn::take_focus(GtkWindow* bar) {
  stop_waiting();
  if (bar == nullptr || !focus_app_) return;
  GtkWidget* widget = GTK_WIDGET(bar);
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
  if (clock == nullptr) {
    activate_bar(bar);
    return;
  }
  // A bar shown just now has no frame on screen yet; one already showing
  // draws again at once for the capture and is asked for then too.
  waiting_clock_ = GDK_FRAME_CLOCK(g_object_ref(clock));
  struct Wait {
    WaylandFocusReturn* self;
    GtkWindow* bar;
  };
  waiting_handler_ = g_signal_connect_data(
      clock, "after-paint",
      G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
        auto* wait = static_cast<Wait*>(data);
        WaylandFocusReturn* self = wait->self;
        GtkWindow* bar = wait->bar;
        self->stop_waiting();  // frees `wait`
        // The frame is committed; one round trip and the compositor has it.
        gdk_display_sync(gtk_widget_get_display(GTK_WIDGET(bar)));
        self->activate_bar(bar);
      }),
      new Wait{this, bar}, +[](gpointer data, GClosure*) { delete static_cast<Wait*>(data); },
      GConnectFlags(0));
  gtk_widget_queue_draw(widget);
}

void WaylandFocusReturn::activate_bar(GtkWindow* bar) {
  if (gtk_window_is_active(bar)) return;
  // GTK names the window to the compositor by the program's name ("quorvin").
  const char* app_id = g_get_prgname();
  if (app_id == nullptr) return;
  auto focused = focus_app_(app_id);
  if (!focused) std::cerr << "[Shell] Cannot give the bar the keyboard: " << focused.error() << std::endl;
}

std::unique_ptr<WaylandFocusReturn> WaylandFocusReturn::for_session(
    std::shared_ptr<telemetry::PlatformMonitor> probe) {
  if (!probe) return nullptr;
  // The same control the "focus_app" command answers with: one per desktop
  // backend, none where the session offers no way to activate a window.
  auto control = telemetry::create_app_control(detect_platform(), telemetry::create_process_runner());
  return std::make_unique<WaylandFocusReturn>([probe] { return probe->get_frontmost_app(); },
                                              [control](const std::string& name) { return control->focus_app(name); });
}

void WaylandFocusReturn::remember() {
  remembered_.reset();
  if (!frontmost_) return;
  auto front = frontmost_();
  if (!front) {
    std::cout << "[Shell] Capture: no application known in front (" << front.error()
              << "); the focus stays where the desktop puts it" << std::endl;
    return;
  }
  if (front->app_name.empty() || is_own_app(*front)) return;
  remembered_ = front->app_name;
}

bool WaylandFocusReturn::hand_back() {
  if (!remembered_ || !focus_app_) return false;
  const std::string name = *remembered_;
  remembered_.reset();
  auto focused = focus_app_(name);
  if (!focused) {
    std::cerr << "[Shell] Cannot hand the focus back to " << name << ": " << focused.error() << std::endl;
    return false;
  }
  return focused->is_boolean() && focused->get<bool>();
}

}  // namespace quorvin::shell
