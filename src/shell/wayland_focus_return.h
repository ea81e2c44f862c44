#pragma once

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
  const std::optional<std::string>& remembered() const { return remembered_; }

 private:
  Frontmost frontmost_;
  FocusApp focus_app_;
  std::optional<std::string> remembered_;
};

}  // namespace quorvin::shell
