/*
 * Finds the active X11 window and asks the window manager to activate a given one, through the
 * _NET_ACTIVE_WINDOW property and message. Property reads, window checks and sends run inside GDK
 * error traps, since an untrapped X error would end the program. Without an X11 display or window
 * the functions return an empty result, false or GDK_CURRENT_TIME.
 */
#include "shell/focus_return.h"

#include <gdk/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quorvin::shell {

namespace {

Display* x_display(GdkDisplay* display) {
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  return gdk_x11_display_get_xdisplay(display);
}

}  // namespace

std::optional<std::uint64_t> active_window(GdkDisplay* display) {
  Display* x = x_display(display);
  if (x == nullptr) return std::nullopt;
  Atom property = gdk_x11_get_xatom_by_name_for_display(display, "_NET_ACTIVE_WINDOW");
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  gdk_x11_display_error_trap_push(display);
  int status = XGetWindowProperty(x, DefaultRootWindow(x), property, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                  &remaining, &data);
  gdk_x11_display_error_trap_pop_ignored(display);
  std::optional<std::uint64_t> found;
  // The property may be missing or of another type, so all of this is checked before data is read.
  // Xlib hands format 32 items over as longs, hence the cast to Window and not to a 32-bit
  // integer.
  if (status == Success && type == XA_WINDOW && format == 32 && count == 1 && data != nullptr) {
    Window window = *reinterpret_cast<Window*>(data);
    if (window != None) found = window;
  }
  if (data != nullptr) XFree(data);
  return found;
}

std::optional<std::uint64_t> own_window_id(GtkWindow* window) {
  if (window == nullptr) return std::nullopt;
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk)) return std::nullopt;
  return gdk_x11_window_get_xid(gdk);
}

// True means that the request went out without an X error, not that the window got the focus; the
// window manager decides that.
bool activate_window(GdkDisplay* display, std::uint64_t window, std::uint32_t event_time) {
  Display* x = x_display(display);
  if (x == nullptr || window == 0) return false;
  // The window may have closed while the bar had the focus.
  XWindowAttributes attributes;
  gdk_x11_display_error_trap_push(display);
  Status alive = XGetWindowAttributes(x, window, &attributes);
  if (gdk_x11_display_error_trap_pop(display) != 0 || alive == 0) return false;

  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.serial = 0;
  event.xclient.send_event = True;
  event.xclient.display = x;
  event.xclient.window = window;
  event.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(display, "_NET_ACTIVE_WINDOW");
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2;  // source: a pager, i.e. done on the user's behalf
  event.xclient.data.l[1] = static_cast<long>(event_time);
  event.xclient.data.l[2] = 0;
  gdk_x11_display_error_trap_push(display);
  // Goes to the root window with these masks because the window manager listens there; the event
  // itself names the target.
  XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(x);
  return gdk_x11_display_error_trap_pop(display) == 0;
}

}  // namespace quorvin::shell

namespace quorvin::shell {

std::uint32_t server_time(GtkWindow* window) {
  GdkWindow* gdk = window != nullptr ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
  if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk)) return GDK_CURRENT_TIME;
  // Waits for the server's answer, so each call costs a round trip.
  return gdk_x11_get_server_time(gdk);
}

}  // namespace quorvin::shell
