#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>

namespace quorvin::shell {

// Reading and handing back the keyboard focus between top-level windows of
// other programs, through the window manager (EWMH _NET_ACTIVE_WINDOW). X11
// only; elsewhere every call answers "nothing" / false.

// The window the window manager says is active, if any.
std::optional<std::uint64_t> active_window(GdkDisplay* display);

// The X window id of one of our own top-level windows.
std::optional<std::uint64_t> own_window_id(GtkWindow* window);

// Asks the window manager to activate `window`, as a pager would (so focus
// stealing prevention does not refuse it). False when the window has gone or
// the display is not X11.
bool activate_window(GdkDisplay* display, std::uint64_t window, std::uint32_t event_time);

// The X server's current time, as a timestamp for requests made outside any
// input event; 0 ("now") off X11.
std::uint32_t server_time(GtkWindow* window);

}  // namespace quorvin::shell
