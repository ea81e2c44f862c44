#pragma once

#include <optional>
#include <set>
#include <string>

namespace quorvin::telemetry {

// What the session offers a program that wants the window in front, gathered
// at start-up and again at each re-check.
struct SessionOffer {
  std::optional<std::string> session_type;     // $XDG_SESSION_TYPE
  std::optional<std::string> wayland_display;  // $WAYLAND_DISPLAY
  std::optional<std::string> display;          // $DISPLAY
  std::optional<std::string> current_desktop;  // $XDG_CURRENT_DESKTOP
  // Whether the Wayland compositor answered, and the interfaces its registry
  // announced.
  bool wayland_connected = false;
  std::set<std::string> wayland_globals;
  // The names on the session bus (one ListNames call); empty when there is no
  // bus or it did not answer in time.
  std::set<std::string> bus_names;
};

enum class MonitorBackend { x11, wlroots, kwin, gnome, unavailable };

struct BackendChoice {
  MonitorBackend backend = MonitorBackend::unavailable;
  // For the backend's log line and the status: "x11", "wlroots", "kwin",
  // "gnome", or "none".
  std::string name;
  // Why there is no monitor, naming what is missing; empty otherwise.
  std::string explanation;
};

// The wlroots protocol the window watch reads.
inline constexpr const char* kWlrToplevelManager = "zwlr_foreign_toplevel_manager_v1";
// The bus names of the two desktops watched over D-Bus.
inline constexpr const char* kKWinBusName = "org.kde.KWin";
inline constexpr const char* kGnomeShellBusName = "org.gnome.Shell";

// The sentence every "cannot watch" explanation carries, naming what works.
extern const char* const kSupportedDesktops;

// Picks the probe, in this order:
//  1. not a Wayland session (no "wayland" session type, and either no
//     $WAYLAND_DISPLAY or an X display beside it): X11, as always;
//  2. a compositor whose registry offers zwlr_foreign_toplevel_manager_v1
//     (sway and the other wlroots compositors): wlroots. It is asked first
//     because the registry is the compositor actually at WAYLAND_DISPLAY,
//     while a bus name can belong to a desktop around a nested compositor;
//  3. org.kde.KWin on the session bus: kwin (KDE Plasma 5.27 and 6). KDE in
//     $XDG_CURRENT_DESKTOP is only a hint for the explanation, never enough:
//     the script is loaded over that bus name;
//  4. org.gnome.Shell on the session bus: gnome (through Quorvin's Shell
//     extension; the backend says when the extension is not running);
//  5. anything else: no monitor, with what is missing.
// A session with both $DISPLAY (XWayland) and "wayland" as its type is a
// Wayland session: an X11 probe would see only XWayland windows there.
BackendChoice choose_backend(const SessionOffer& offer);

// True when the session type and the variables make this a Wayland session,
// the same rule the platform text follows.
bool is_wayland_session(const SessionOffer& offer);

}  // namespace quorvin::telemetry
