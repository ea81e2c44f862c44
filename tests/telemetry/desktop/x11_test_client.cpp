// A window of any class and title for the desktop tests. It accepts input
// focus (unlike xclock), and records each key press it receives, so a test
// can check that a real key reached it. On start it writes "window <id> pid
// <pid>" as the first line of the --out file; each key adds "key <keysym>
// ctrl=<0|1>".
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  std::string instance = "qvclient", klass = "QvClient", out_path;
  const char* title = nullptr;
  const char* net_title = nullptr;
  bool no_class = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string key = argv[i];
    if (key == "--instance") instance = argv[i + 1];
    else if (key == "--class") klass = argv[i + 1];
    else if (key == "--title") title = argv[i + 1];
    else if (key == "--net-title") net_title = argv[i + 1];
    else if (key == "--out") out_path = argv[i + 1];
    else if (key == "--no-class") no_class = std::strcmp(argv[i + 1], "1") == 0;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 2;
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 320, 200, 0, 0, 0xffffff);
  if (!no_class) {
    XClassHint hint{instance.data(), klass.data()};
    XSetClassHint(display, window, &hint);
  }
  if (title != nullptr) {
    // WM_NAME as a plain STRING property, as older clients (xterm) set it.
    XChangeProperty(display, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
  }
  if (net_title != nullptr) {
    Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display, window, net_name, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(net_title), static_cast<int>(std::strlen(net_title)));
  }
  long pid = getpid();
  Atom net_pid = XInternAtom(display, "_NET_WM_PID", False);
  XChangeProperty(display, window, net_pid, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  XWMHints hints{};
  hints.flags = InputHint;
  hints.input = True;
  XSetWMHints(display, window, &hints);
  Atom wm_delete = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &wm_delete, 1);
  XSelectInput(display, window, KeyPressMask | StructureNotifyMask);
  XMapWindow(display, window);
  XFlush(display);

  FILE* out = out_path.empty() ? stdout : std::fopen(out_path.c_str(), "w");
  if (out == nullptr) return 3;
  bool announced = false;
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify && !announced) {
      std::fprintf(out, "window %lu pid %ld\n", static_cast<unsigned long>(window), pid);
      std::fflush(out);
      announced = true;
    } else if (event.type == KeyPress) {
      KeySym sym = XLookupKeysym(&event.xkey, 0);
      const char* name = XKeysymToString(sym);
      std::fprintf(out, "key %s ctrl=%d\n", name ? name : "?", (event.xkey.state & ControlMask) ? 1 : 0);
      std::fflush(out);
    } else if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == wm_delete) {
      break;
    }
  }
  XCloseDisplay(display);
  return 0;
}
