#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/sway_placement.h"
#include "support/window_host.h"

namespace quorvin::shell {

// The window operations on the GTK window and its webview. Main thread only.
// Writes take logical pixels; reads answer physical pixels (logical × the
// monitor's scale factor).
class GtkWindowHost final : public WindowHost {
 public:
  // `on_destroyed` runs once when the window goes away, so whoever published
  // this host can withdraw it.
  GtkWindowHost(GtkWindow* window, WebKitWebView* view, std::function<void()> on_destroyed);
  ~GtkWindowHost() override;
  GtkWindowHost(const GtkWindowHost&) = delete;
  GtkWindowHost& operator=(const GtkWindowHost&) = delete;

  WindowResult<void> set_size(double width, double height) override;
  WindowResult<std::pair<double, double>> outer_size() override;
  WindowResult<void> set_position(double x, double y) override;
  WindowResult<std::pair<double, double>> outer_position() override;
  WindowResult<void> set_always_on_top(bool on_top) override;
  WindowResult<bool> is_always_on_top() override;
  WindowResult<void> set_shadow(bool enabled) override;
  WindowResult<void> start_dragging() override;
  // Scripts asked for before the page has finished loading run once it has,
  // so they act on the page rather than on the blank document before it.
  WindowResult<void> eval_script(const std::string& script) override;

  bool shadow() const { return shadow_; }

 private:
  struct Press {
    guint button;
    gint root_x;
    gint root_y;
    guint32 time;
  };

  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);

  int scale() const;
  // Where the window is and how large, in logical pixels, counting writes the window
  // manager has not confirmed yet.
  std::pair<int, int> logical_size() const;
  std::pair<int, int> logical_position() const;
  void run_script(const std::string& script);

  GtkWindow* window_;
  WebKitWebView* view_;
  std::function<void()> on_destroyed_;
  bool always_on_top_ = true;
  // X11 draws no shadow around an undecorated window, so there is nothing to
  // switch; the setting is kept so reads stay truthful.
  bool shadow_ = true;
  std::optional<Press> press_;
  bool button_down_ = false;
  bool page_loaded_ = false;
  std::vector<std::string> deferred_scripts_;
  // A resize or move takes effect when the window manager confirms it; until
  // then reads answer what was asked, so a read right after a write is not stale.
  // Each is forgotten when a configure notice reports it (or a drag begins); one
  // the window manager altered stands until the next write.
  std::optional<std::pair<int, int>> pending_size_;
  std::optional<std::pair<int, int>> pending_position_;
  // Under sway, which places the window on the program's behalf; null elsewhere.
  std::unique_ptr<SwayPlacement> sway_;
};

}  // namespace quorvin::shell
