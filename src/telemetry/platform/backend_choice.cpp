#include "telemetry/platform/backend_choice.h"

namespace quorvin::telemetry {

namespace {

bool set(const std::optional<std::string>& value) { return value.has_value() && !value->empty(); }

const char* const kSupported = "Quorvin sees the window in front on Wayland under sway and the other wlroots "
                               "compositors (they offer zwlr_foreign_toplevel_manager_v1)";

}  // namespace

bool is_wayland_session(const SessionOffer& offer) {
  if (offer.session_type && *offer.session_type == "wayland") return true;
  return set(offer.wayland_display) && !set(offer.display);
}

BackendChoice choose_backend(const SessionOffer& offer) {
  if (!is_wayland_session(offer)) return {MonitorBackend::x11, "x11", ""};
  if (offer.wayland_connected && offer.wayland_globals.count(kWlrToplevelManager) != 0) {
    return {MonitorBackend::wlroots, "wlroots", ""};
  }
  BackendChoice choice{MonitorBackend::unavailable, "none", ""};
  const std::string desktop = set(offer.current_desktop) ? *offer.current_desktop : "";
  const std::string named = desktop.empty() ? "this compositor" : desktop + " (XDG_CURRENT_DESKTOP)";
  if (!set(offer.wayland_display)) {
    choice.explanation = std::string("This Wayland session names no compositor: WAYLAND_DISPLAY is not set. ") +
                         kSupported + ".";
  } else if (!offer.wayland_connected) {
    choice.explanation = "The Wayland compositor at WAYLAND_DISPLAY=" + *offer.wayland_display +
                         " did not answer. " + kSupported + ".";
  } else {
    choice.explanation = "The Wayland compositor, " + named + ", does not offer " + kWlrToplevelManager +
                         ", so the window in front cannot be seen. " + kSupported +
                         "; GNOME and KDE Plasma are not supported yet. An X11 (Xorg) session works everywhere.";
  }
  return choice;
}

}  // namespace quorvin::telemetry
