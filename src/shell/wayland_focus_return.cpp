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
