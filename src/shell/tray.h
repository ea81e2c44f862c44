#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <string>

#include "shell/tray_menu.h"

namespace quorvin::shell {

// The tray icon (StatusNotifierItem through libayatana-appindicator) and the
// same menu popped up by a right-click on the bar. The icon exists only while
// a StatusNotifier watcher (the desktop's tray) is on the session bus, and
// comes as soon as one appears (a panel that starts after the program at
// login); without one there is no icon and nothing is loaded for it. The
// bar's menu always works.
class Tray {
 public:
  using ActionHandler = std::function<void(TrayAction, guint32 event_time)>;

  // `icon_theme_path`: a folder laid out like an icon theme that holds the
  // program's icon when it is not installed system-wide (empty: none needed).
  Tray(ActionHandler on_action, const std::string& icon_theme_path);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  // Brings both menus in line with `status` (labels, greying, the check).
  void update(const DesktopStatus& status);

  // Opens the bar's menu at the pointer for a button press on the bar.
  void popup_on_bar(GdkEvent* event);

  // Opens the bar's menu under `area` of `window` for the keyboard, its first item selected.
  void popup_under(GdkWindow* window, const GdkRectangle& area);

  // Whether a StatusNotifier host has taken the icon.
  bool shown_in_tray() const { return connected_; }

  // The bar's menu as built, for a test that holds it against the tray's.
  GtkMenu* bar_menu() const { return GTK_MENU(bar_menu_.menu); }

 private:
  struct Menu {
    GtkWidget* menu = nullptr;
    std::map<TrayAction, GtkWidget*> items;
  };

  void build(Menu& menu);
  void apply(Menu& menu, const DesktopStatus& status);
  static void on_activate(GtkMenuItem* item, gpointer self);
  static void on_connection_changed(GObject* indicator, gboolean connected, gpointer self);
  static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self);
  static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer self);
  void create_indicator();
  void drop_indicator();

  ActionHandler on_action_;
  Menu indicator_menu_;
  Menu bar_menu_;
  GObject* indicator_ = nullptr;
  std::string icon_theme_path_;
  guint watch_ = 0;
  bool connected_ = false;
  bool updating_ = false;
};

}  // namespace quorvin::shell
