#include "shell/gtk_window_host.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include "shell/window_settings.h"

namespace quorvin::shell {

namespace {

constexpr const char* kWindowClosed = "The window has been closed";

bool valid_coordinate(double value) { return std::isfinite(value) && std::fabs(value) < 1e6; }

}  // namespace

GtkWindowHost::GtkWindowHost(GtkWindow* window, WebKitWebView* view, std::function<void()> on_destroyed)
    : window_(window), view_(view), on_destroyed_(std::move(on_destroyed)) {
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_, "button-release-event", G_CALLBACK(on_button_release), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
#ifdef GDK_WINDOWING_WAYLAND
  // A Wayland client cannot place its own window; sway's IPC can, and without it sway tiles
  // the window and the program's sizes never take effect.
  const char* swaysock = std::getenv("SWAYSOCK");
  if (GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window_))) && swaysock != nullptr && *swaysock) {
    const char* title = gtk_window_get_title(window_);
    sway_ = SwayPlacement::connect(swaysock, static_cast<std::uint32_t>(::getpid()), title != nullptr ? title : "");
  }
#endif
}

GtkWindowHost::~GtkWindowHost() {
  if (view_ != nullptr) g_signal_handlers_disconnect_by_data(view_, this);
  if (window_ != nullptr) g_signal_handlers_disconnect_by_data(window_, this);
}

int GtkWindowHost::scale() const { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_))); }

WindowResult<void> GtkWindowHost::set_size(double width, double height) {
  if (window_ == nullptr) return tl::unexpected(std::string(kWindowClosed));
  if (!valid_coordinate(width) || !valid_coordinate(height) || width < 1 || height < 1) {
    return tl::unexpected(std::string("Invalid window size"));
  }
  int w = static_cast<int>(std::lround(width));
  int h = static_cast<int>(std::lround(height));
  // The geometry hints bound what the window manager will grant.
  const std::pair<int, int> granted(std::clamp(w, kMinWidth, kMaxWidth), std::clamp(h, kMinHeight, kMaxHeight));
  // The page centres the bar at the top of the window, so a resize that kept the left edge
  // would move the bar sideways by half the change of width, away from where the pointer
  // aims (a click on the bar straight after the summary closes missed it). The middle of the
  // top edge stays put instead; the move goes to the window manager with the resize.
  const auto [left, top] = logical_position();
  const int old_width = logical_size().first;
  if (old_width != granted.first) {
    const int new_left = static_cast<int>(std::floor(left + (old_width - granted.first) / 2.0));
    gtk_window_move(window_, new_left, top);
    pending_position_ = std::make_pair(new_left, top);
  }
  if (sway_) sway_->resize(granted.first, granted.second);
  gtk_window_resize(window_, w, h);
  pending_size_ = granted;
  return {};
}

std::pair<int, int> GtkWindowHost::logical_size() const {
  if (pending_size_) return *pending_size_;
  int width = 0;
  int height = 0;
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gdk != nullptr && gtk_widget_get_mapped(GTK_WIDGET(window_))) {
    // The X server's answer: GTK's own record of the size can still be the one before the
    // window manager's last change.
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    return {frame.width, frame.height};
  }
  gtk_window_get_size(window_, &width, &height);
  return {width, height};
}

std::pair<int, int> GtkWindowHost::logical_position() const {
  if (pending_position_) return *pending_position_;
  int x = 0;
  int y = 0;
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gdk != nullptr && gtk_widget_get_mapped(GTK_WIDGET(window_))) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    return {frame.x, frame.y};
  }
  gtk_window_get_position(window_, &x, &y);
  return {x, y};
}

WindowResult<std::pair<double, double>> GtkWindowHost::outer_size() {
  if (window_ == nullptr) return tl::unexpected(std::string(kWindowClosed));
  const auto [width, height] = logical_size();
  const int factor = scale();
  return std::make_pair(static_cast<double>(width * factor), static_cast<double>(height * factor));
}

WindowResult<void> GtkWindowHost::set_position(double x, double y) {
  if (window_ == nullptr) return tl::unexpected(std::string(kWindowClosed));
  if (!valid_coordinate(x) || !valid_coordinate(y)) return tl::unexpected(std::string("Invalid window position"));
  int left = static_cast<int>(std::lround(x));
  int top = static_cast<int>(std::lround(y));
  gtk_window_move(window_, left, top);
  pending_position_ = std::make_pair(left, top);
  return {};
}

WindowResult<std::pair<double, double>> GtkWindowHost::outer_position() {
  if (window_ == nullptr) return tl::unexpected(std::string(kWindowClosed));
  const auto [x, y] = logical_position();
  const int factor = scale();
  return std::make_pair(static_cast<double>(x * factor), static_cast<double>(y * factor));
}

WindowResult<void> GtkWindowHost::set_always_on_top(bool on_top) {
  if (window_ == nullptr) return tl::unexpected(std::string(kWindowClosed));
  gtk_window_set_keep_above(window_, on_top ? TRUE : FALSE);
  always_on_top_ = on_top;
  return {};
}

WindowResult<bool> GtkWindowHost::is_always_on_top() {
  if (window_ == nullptr) return tl::unexpected(std::string(kWindowClosed));
  // The window manager applies the state asynchronously; what the program
  // asked for is the setting.
  return always_on_top_;
}

WindowResult<void> GtkWindowHost::set_shadow(bool enabled) {
  if (window_ == nullptr) return tl::unexpected(std::string(kWindowClosed));
  shadow_ = enabled;
  return {};
}

WindowResult<void> GtkWindowHost::start_dragging() {
  if (window_ == nullptr) return tl::unexpected(std::string(kWindowClosed));
  // The page asks on its mouse-down, which reaches native code after GTK saw
  // the press. If the button is already up there is nothing to follow.
  if (!press_ || !button_down_) return {};
  gtk_window_begin_move_drag(window_, static_cast<gint>(press_->button), press_->root_x, press_->root_y,
                             press_->time);
  // Where the user leaves the window is where it is: reads and the next resize start there.
  pending_position_.reset();
  pending_size_.reset();
  // The window manager owns the pointer until release; the page never sees
  // that release, so forget the press here.
  button_down_ = false;
  return {};
}

WindowResult<void> GtkWindowHost::eval_script(const std::string& script) {
  if (view_ == nullptr) return tl::unexpected(std::string(kWindowClosed));
  if (!page_loaded_) {
    deferred_scripts_.push_back(script);
    return {};
  }
  run_script(script);
  return {};
}

void GtkWindowHost::run_script(const std::string& script) {
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

gboolean GtkWindowHost::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* host = static_cast<GtkWindowHost*>(self);
  if (event->type == GDK_BUTTON_PRESS) {
    host->press_ = Press{event->button, static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                         event->time};
    host->button_down_ = true;
  }
  return FALSE;  // the page still gets the press
}

gboolean GtkWindowHost::on_button_release(GtkWidget*, GdkEventButton*, gpointer self) {
  static_cast<GtkWindowHost*>(self)->button_down_ = false;
  return FALSE;
}

gboolean GtkWindowHost::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  auto* host = static_cast<GtkWindowHost*>(self);
  // A write counts as applied once a notice reports it. The window manager tells of a move
  // and a resize in separate notices (the move first, still with the old size), so a notice
  // is not a sign that everything asked for has been done: a resize worked out from the old
  // size at the new place would move the window by half the change.
  const std::pair<int, int> size(event->width, event->height);
  const std::pair<int, int> position(event->x, event->y);
  if (host->pending_size_ == size) host->pending_size_.reset();
  if (host->pending_position_ == position) host->pending_position_.reset();
  return FALSE;
}

void GtkWindowHost::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* host = static_cast<GtkWindowHost*>(self);
  if (event == WEBKIT_LOAD_STARTED) host->page_loaded_ = false;
  if (event != WEBKIT_LOAD_FINISHED) return;
  host->page_loaded_ = true;
  std::vector<std::string> scripts;
  scripts.swap(host->deferred_scripts_);
  for (const std::string& script : scripts) host->run_script(script);
}

void GtkWindowHost::on_destroy(GtkWidget*, gpointer self) {
  auto* host = static_cast<GtkWindowHost*>(self);
  host->window_ = nullptr;
  host->view_ = nullptr;
  host->sway_.reset();
  if (host->on_destroyed_) host->on_destroyed_();
}

}  // namespace quorvin::shell
