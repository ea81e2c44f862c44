#include "telemetry/platform/backend_choice.h"

#include <algorithm>
#include <cctype>

namespace quorvin::telemetry {

const char* const kSupportedDesktops =
    "On Wayland, Quorvin works under sway and other wlroots compositors, KDE Plasma 5.27 or later, and GNOME "
    "with Quorvin's Shell extension; an X11 (Xorg) session works everywhere.";

namespace {

bool set(const std::optional<std::string>& value) { return value.has_value() && !value->empty(); }

// Whether $XDG_CURRENT_DESKTOP (a colon-separated list) names `wanted`, in
// any case.
bool desktop_names(const std::optional<std::string>& desktops, const std::string& wanted) {
  if (!set(desktops)) return false;
  std::string lowered = *desktops;
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::size_t start = 0;
  while (start <= lowered.size()) {
    const std::size_t end = std::min(lowered.find(':', start), lowered.size());
    if (lowered.compare(start, end - start, wanted) == 0) return true;
    start = end + 1;
  }
  return false;
}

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
  if (offer.bus_names.count(kKWinBusName) != 0) return {MonitorBackend::kwin, "kwin", ""};
  if (offer.bus_names.count(kGnomeShellBusName) != 0) return {MonitorBackend::gnome, "gnome", ""};

  BackendChoice choice{MonitorBackend::unavailable, "none", ""};
  const std::string desktop = set(offer.current_desktop) ? *offer.current_desktop : "";
  const std::string named = desktop.empty() ? "this compositor" : desktop + " (XDG_CURRENT_DESKTOP)";
  const std::string supported = kSupportedDesktops;
  if (desktop_names(offer.current_desktop, "kde")) {
    // Says KDE but KWin is not on the bus: the script has nowhere to load.
    choice.explanation = "The desktop says it is KDE Plasma (XDG_CURRENT_DESKTOP=" + desktop + "), but " +
                         kKWinBusName + " is not on the session bus" +
                         (offer.bus_names.empty() ? " (no session bus answered)" : "") +
                         ", so KWin cannot be asked which window is in front. " + supported;
  } else if (desktop_names(offer.current_desktop, "gnome")) {
    choice.explanation = "The desktop says it is GNOME (XDG_CURRENT_DESKTOP=" + desktop + "), but " +
                         kGnomeShellBusName + " is not on the session bus" +
                         (offer.bus_names.empty() ? " (no session bus answered)" : "") +
                         ", so GNOME Shell cannot be asked which window is in front. " + supported;
  } else if (!set(offer.wayland_display)) {
    choice.explanation = "This Wayland session names no compositor: WAYLAND_DISPLAY is not set. " + supported;
  } else if (!offer.wayland_connected) {
    choice.explanation = "The Wayland compositor at WAYLAND_DISPLAY=" + *offer.wayland_display +
                         " did not answer. " + supported;
  } else {
    choice.explanation = "The Wayland compositor, " + named + ", offers no " + kWlrToplevelManager +
                         ", and neither KWin (" + kKWinBusName + ") nor GNOME Shell (" + kGnomeShellBusName +
                         ") is on the session bus. " + supported;
  }
  return choice;
}

}  // namespace quorvin::telemetry
