#include "telemetry/platform/x11_app_control.h"

#include <X11/Xlib.h>

extern "C" {
#include <xdo.h>
}

#include <mutex>
#include <set>

#include "telemetry/desktop_entries.h"
#include "telemetry/platform/x11_desktop.h"
#include "telemetry/telemetry_log.h"

namespace quorvin::telemetry {

namespace {

// Xlib's default error handler ends the process; a window that vanishes
// between finding it and acting on it must only fail that action. Errors on
// other connections (the shell's) still reach the handler that was there.
std::mutex g_displays_mutex;
std::set<Display*> g_our_displays;
XErrorHandler g_previous_handler = nullptr;

int on_x_error(Display* display, XErrorEvent* event) {
  {
    std::lock_guard<std::mutex> lock(g_displays_mutex);
    if (g_our_displays.count(display) != 0) return 0;
  }
  return g_previous_handler != nullptr ? g_previous_handler(display, event) : 0;
}

// One libxdo connection for one command.
class Xdo {
 public:
  explicit Xdo(const std::string& display) {
    static std::once_flag installed;
    std::call_once(installed, [] { g_previous_handler = XSetErrorHandler(on_x_error); });
    xdo_ = xdo_new(display.empty() ? nullptr : display.c_str());
    if (xdo_ != nullptr) {
      std::lock_guard<std::mutex> lock(g_displays_mutex);
      g_our_displays.insert(xdo_->xdpy);
    }
  }
  ~Xdo() {
    if (xdo_ == nullptr) return;
    XSync(xdo_->xdpy, False);
    {
      std::lock_guard<std::mutex> lock(g_displays_mutex);
      g_our_displays.erase(xdo_->xdpy);
    }
    xdo_free(xdo_);
  }
  Xdo(const Xdo&) = delete;
  Xdo& operator=(const Xdo&) = delete;
  xdo_t* get() const { return xdo_; }

 private:
  xdo_t* xdo_ = nullptr;
};

// The windows of `name`, most recently raised first.
std::vector<std::uint32_t> windows_of(X11Desktop& desktop, AppResolver& resolver, const std::string& name) {
  std::vector<std::uint32_t> found;
  auto stacking = desktop.client_stacking();
  if (!stacking) return found;
  for (auto it = stacking->rbegin(); it != stacking->rend(); ++it) {
    if (resolver.matches(desktop.facts(*it), name)) found.push_back(*it);
  }
  return found;
}

}  // namespace

X11AppControl::X11AppControl(std::shared_ptr<ProcessRunner> runner, std::string display,
                             std::shared_ptr<AppResolver> resolver,
                             std::shared_ptr<companion::CompanionHub> companions,
                             std::chrono::milliseconds close_timeout)
    : LinuxAppControl(std::move(runner), std::move(resolver), std::move(companions), close_timeout),
      display_(std::move(display)) {}

Result X11AppControl::focus_app(const std::string& app_name) {
  log_line("[Telemetry] Focusing app: " + app_name);
  auto desktop = X11Desktop::connect(display_);
  if (!desktop) return fail("Failed to connect to the X display: " + desktop.error());
  auto windows = windows_of(**desktop, *resolver_, app_name);
  if (!windows.empty()) {
    Xdo xdo(display_);
    if (xdo.get() == nullptr) return fail("Failed to connect to the X display: libxdo");
    if (xdo_activate_window(xdo.get(), windows.front()) == XDO_SUCCESS) {
      log_line("[Telemetry] Successfully focused: " + app_name);
      return true;
    }
    log_line("[Telemetry] Failed to focus " + app_name + ": activation refused");
    return false;
  }
  return focus_by_launching(app_name);
}

Result X11AppControl::minimize_app(const std::string& app_name) {
  log_line("[Telemetry] Minimizing app: " + app_name);
  auto desktop = X11Desktop::connect(display_);
  if (!desktop) return fail("Failed to connect to the X display: " + desktop.error());
  auto windows = windows_of(**desktop, *resolver_, app_name);
  if (windows.empty()) {
    log_line("[Telemetry] Failed to minimize " + app_name + ": no window");
    return false;
  }
  Xdo xdo(display_);
  if (xdo.get() == nullptr) return fail("Failed to connect to the X display: libxdo");
  bool any = false;
  for (auto window : windows) any = xdo_minimize_window(xdo.get(), window) == XDO_SUCCESS || any;
  if (any) log_line("[Telemetry] Successfully minimized: " + app_name);
  else log_line("[Telemetry] Failed to minimize " + app_name + ": iconify refused");
  return any;
}

}  // namespace quorvin::telemetry
