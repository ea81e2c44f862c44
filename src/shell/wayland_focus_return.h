#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "bridge/result.h"
#include "telemetry/platform/active_app_info.h"

namespace quorvin::telemetry {
class PlatformMonitor;
}

namespace quorvin::shell {

// Handing the focus back after a capture on a Wayland desktop. No Wayland
// client may read or move another client's focus, so the program asks its
// activity monitor which application is in front when the capture starts, and
// after Enter asks the same app control that "Return to Work" uses to bring
// that application back. What each desktop allows is what its monitor
// backend can do:
//  - sway and the other wlroots compositors: yes, through the toplevel
//    protocol's activate;
//  - KDE Plasma and GNOME: as far as their backends activate an application
//    (a KWin script; the Shell extension); without them nothing is known and
//    nothing is handed back;
//  - elsewhere (weston): no; the compositor decides where the focus goes.
// The monitor names applications, not windows: of an application with several
// windows, the one the backend activates first comes back.
class WaylandFocusReturn {
 public:
  using Frontmost = std::function<tl::expected<telemetry::ActiveAppInfo, std::string>()>;
  using FocusApp = std::function<Result(const std::string& app_name)>;

  WaylandFocusReturn(Frontmost frontmost, FocusApp focus_app);
  ~WaylandFocusReturn();
  WaylandFocusReturn(const WaylandFocusReturn&) = delete;
  WaylandFocusReturn& operator=(const WaylandFocusReturn&) = delete;

  // The program's own: samples from `probe` (on the caller's thread), focus
  // through this session's app control.
  static std::unique_ptr<WaylandFocusReturn> for_session(std::shared_ptr<telemetry::PlatformMonitor> probe);

  // At the start of a capture, before the bar takes the keyboard: the
  // application in front, unless it is this program or none is known.
  void remember();
  // After the capture: asks for the remembered application. Whether the
  // desktop brought it back; forgets it either way.
  bool hand_back();
  void forget() { remembered_.reset(); }

  // Gives the bar the keyboard for a capture. A Wayland compositor hands a
  // window the focus it asks for itself only with an activation token, which
  // a capture started from a key binding or the command line seldom carries
  // (sway before 1.8 gives what it starts none, and sway then only marks the
  // window urgent); so the bar is activated as any other window is, by its
  // app id through the same app control. A bar that was hidden is asked for
  // once its first frame is on screen, when the compositor knows it.
  void take_focus(GtkWindow* bar);
  const std::optional<std::string>& remembered() const { return remembered_; }

 private:
  Frontmost frontmost_;
  FocusApp focus_app_;
  std::optional<std::string> remembered_;
  GdkFrameClock* waiting_clock_ = nullptr;
  gulong waiting_handler_ = 0;
  void stop_waiting();
  void activate_bar(GtkWindow* bar);
};

}  // namespace quorvin::shell
