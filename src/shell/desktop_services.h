#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bridge/result.h"
#include "shell/capture_key.h"
#include "shell/capture_probe.h"
#include "shell/desktop_messages.h"
#include "shell/global_shortcuts.h"
#include "shell/tray.h"
#include "shell/tray_menu.h"
#include "shell/visibility_watch.h"
#include "shell/wayland_focus_return.h"
#include "support/event_sink.h"

namespace quorvin::shell {

struct DesktopServicesOptions {
  GtkApplication* application = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  // Where events for the page go; must outlive the services.
  EventSink* page_events = nullptr;
  // The probe handed to the core, told when a capture is open; may be null.
  std::shared_ptr<CaptureAwareProbe> probe;
  // The user's config folder (autostart entry, shell.ini).
  std::filesystem::path config_home;
  // What the autostart entry starts: this program's own executable.
  std::string executable;
  // See Tray; empty when the icon is installed system-wide.
  std::string icon_theme_path;
  // Whether a browser companion has reported a tab yet; empty where tabs are
  // read without one.
  std::function<bool()> companion_reported;
  // A browser seen in front whose companion never spoke (see CompanionHub).
  std::function<std::optional<std::string>()> companion_unheard;
  // The page's status report (the command line's and D-Bus's status); answers
  // an error for a report that does not fit.
  std::function<Status(const Json&)> on_page_status;
  // "Silence notifications during sessions": read, and changed from the menu.
  std::function<bool()> quiet_notifications;
  std::function<void(bool)> set_quiet_notifications;
};

// How the program lives on a Linux desktop: the tray icon and the bar's menu,
// showing and hiding the bar, the quit path that asks first during a session,
// start at login, and the global capture key that parks a thought and hands
// the focus back. Main thread only.
class DesktopServices {
 public:
  explicit DesktopServices(DesktopServicesOptions options);
  ~DesktopServices();
  DesktopServices(const DesktopServices&) = delete;
  DesktopServices& operator=(const DesktopServices&) = delete;

  // The sink to hand to the core: every event goes on to the page; the
  // monitor's session start and end also tell the tray that a session runs.
  EventSink& events();

  // The page's "desktop" shell operation (see DesktopRequest).
  Result handle_request(const Json& message);

  // Shows the bar where it was and raises it (another launch asked).
  void show_bar();
  void hide_bar();
  // Quit, asking first while a session runs.
  void request_quit();
  // What the capture key does; public so a test can press it without X.
  void start_capture(guint32 event_time);

  DesktopStatus status() const;
  bool capturing() const { return capturing_; }
  // The capture key as bound ("Ctrl+Alt+P"); none when it is off or taken.
  std::optional<std::string> capture_key_label() const;

 private:
  class SessionWatch;

  void on_tray_action(TrayAction action, guint32 event_time);
  void refresh();
  void end_capture(CaptureOutcome outcome);
  void release_probe();
  void confirmed_quit();
  void quit_now();
  void set_autostart_enabled(bool enabled);

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_visibility(GtkWidget*, gpointer self);
  static void on_active_changed(GObject*, GParamSpec*, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
  void popup_menu_under_bar();
  static void on_mouse_target(WebKitWebView*, WebKitHitTestResult* hit, guint modifiers, gpointer self);
  static void on_dialog_response(GtkDialog* dialog, gint response, gpointer self);

  DesktopServicesOptions options_;
  std::unique_ptr<SessionWatch> events_;
  std::unique_ptr<Tray> tray_;
  std::unique_ptr<CaptureKey> capture_key_;
  // Pauses the bar's motion while nobody can see it.
  std::unique_ptr<VisibilityWatch> visibility_;
  // On a Wayland desktop: the key through the desktop portal, and the focus
  // handed back through the activity monitor's backend.
  std::unique_ptr<GlobalShortcuts> portal_key_;
  std::unique_ptr<WaylandFocusReturn> wayland_return_;
  std::filesystem::path autostart_entry_;

  PageActivity activity_ = PageActivity::Unknown;
  bool monitor_running_ = false;
  bool pointer_over_editable_ = false;

  // Where the bar stood when it was hidden, so showing it puts it back there.
  std::optional<std::pair<int, int>> hidden_at_;

  bool capturing_ = false;
  bool active_since_capture_ = false;
  std::optional<std::uint64_t> return_to_;
  bool hide_after_capture_ = false;
  guint release_probe_source_ = 0;

  GtkWidget* quit_dialog_ = nullptr;
  bool quitting_ = false;
  guint quit_grace_source_ = 0;
};

// A folder holding the program's icon in the hicolor layout when the program
// runs from where it was built or was installed under a prefix the desktop
// may not search: <executable's folder>/../share/icons, else the source tree's
// data/icons. Empty when neither holds it.
std::string icon_theme_path_for(const std::string& executable);

// Registers the built-in icons under the application's resource path
// (/app/quorvin/desktop/icons), where GtkApplication's icon theme looks, so
// the window has its icon wherever the program runs from. Call before the
// application starts.
void register_icon_resources();

}  // namespace quorvin::shell
