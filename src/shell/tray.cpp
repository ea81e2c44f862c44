#include "shell/tray.h"

#ifdef QUORVIN_HAVE_APPINDICATOR
#include <libayatana-appindicator/app-indicator.h>
#endif

#include "main/core.h"

namespace quorvin::shell {

namespace {

constexpr const char* kActionKey = "quorvin-tray-action";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

}  // namespace

Tray::Tray(ActionHandler on_action, const std::string& icon_theme_path)
    : on_action_(std::move(on_action)), icon_theme_path_(icon_theme_path) {
  build(indicator_menu_);
  build(bar_menu_);
#ifdef QUORVIN_HAVE_APPINDICATOR
  // The library would otherwise fall back to an XEmbed status icon, loading
  // the icon into this process for a tray that is not there.
  watch_ = g_bus_watch_name(G_BUS_TYPE_SESSION, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, on_watcher_appeared,
                            on_watcher_vanished, this, nullptr);
#endif
}

void Tray::create_indicator() {
#ifdef QUORVIN_HAVE_APPINDICATOR
  if (indicator_ != nullptr) return;
  AppIndicator* indicator =
      app_indicator_new(kApplicationId, kApplicationId, APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!icon_theme_path_.empty()) app_indicator_set_icon_theme_path(indicator, icon_theme_path_.c_str());
  app_indicator_set_title(indicator, kProductName);
  app_indicator_set_menu(indicator, GTK_MENU(indicator_menu_.menu));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  g_signal_connect(indicator, "connection-changed", G_CALLBACK(on_connection_changed), this);
  indicator_ = G_OBJECT(indicator);
#endif
}

void Tray::drop_indicator() {
  if (indicator_ == nullptr) return;
  g_signal_handlers_disconnect_by_data(indicator_, this);
  g_object_unref(indicator_);
  indicator_ = nullptr;
  connected_ = false;
}

void Tray::on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self) {
  static_cast<Tray*>(self)->create_indicator();
}

void Tray::on_watcher_vanished(GDBusConnection*, const gchar*, gpointer self) {
  auto* tray = static_cast<Tray*>(self);
  if (tray->indicator_ != nullptr) g_print("[Shell] Tray icon gone: the desktop's tray stopped\n");
  else g_print("[Shell] No tray on this desktop: the bar's menu (right-click) offers the same\n");
  tray->drop_indicator();
}

Tray::~Tray() {
  if (watch_ != 0) g_bus_unwatch_name(watch_);
  drop_indicator();
  for (Menu* menu : {&indicator_menu_, &bar_menu_}) {
    for (auto& [action, item] : menu->items) g_signal_handlers_disconnect_by_data(item, this);
    if (menu->menu != nullptr) {
      gtk_widget_destroy(menu->menu);
      g_object_unref(menu->menu);
    }
  }
}

void Tray::build(Menu& menu) {
  menu.menu = gtk_menu_new();
  // Owned here, not by a parent: both menus live as long as the tray.
  g_object_ref_sink(menu.menu);
  for (const TrayItem& entry : tray_menu(DesktopStatus{})) {
    if (entry.separated) gtk_menu_shell_append(GTK_MENU_SHELL(menu.menu), gtk_separator_menu_item_new());
    GtkWidget* item = entry.checkable ? gtk_check_menu_item_new_with_label(entry.label.c_str())
                                      : gtk_menu_item_new_with_label(entry.label.c_str());
    g_object_set_data(G_OBJECT(item), kActionKey, GINT_TO_POINTER(static_cast<int>(entry.action)));
    g_signal_connect(item, "activate", G_CALLBACK(on_activate), this);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu.menu), item);
    menu.items[entry.action] = item;
  }
  gtk_widget_show_all(menu.menu);
}

void Tray::apply(Menu& menu, const DesktopStatus& status) {
  for (const TrayItem& entry : tray_menu(status)) {
    GtkWidget* item = menu.items[entry.action];
    if (item == nullptr) continue;
    if (entry.label != gtk_menu_item_get_label(GTK_MENU_ITEM(item))) {
      gtk_menu_item_set_label(GTK_MENU_ITEM(item), entry.label.c_str());
    }
    gtk_widget_set_sensitive(item, entry.enabled);
    if (entry.checkable && gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)) != entry.checked) {
      // Setting the check activates the item; that is not the user's choice.
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry.checked);
    }
  }
}

void Tray::update(const DesktopStatus& status) {
  updating_ = true;
  apply(indicator_menu_, status);
  apply(bar_menu_, status);
  updating_ = false;
}

void Tray::popup_on_bar(GdkEvent* event) {
  gtk_menu_popup_at_pointer(GTK_MENU(bar_menu_.menu), event);
}

void Tray::popup_under(GdkWindow* window, const GdkRectangle& area) {
  // The request arrives from the page, outside any GDK event; the menu grabs the keyboard
  // and pointer through the event it is given, so it is given a key press of its own.
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(window));
  event->key.send_event = TRUE;
  event->key.time = gtk_get_current_event_time();
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
  if (GdkDevice* keyboard = seat != nullptr ? gdk_seat_get_keyboard(seat) : nullptr) gdk_event_set_device(event, keyboard);
  gtk_menu_popup_at_rect(GTK_MENU(bar_menu_.menu), window, &area, GDK_GRAVITY_SOUTH_WEST, GDK_GRAVITY_NORTH_WEST, event);
  gtk_menu_shell_select_first(GTK_MENU_SHELL(bar_menu_.menu), FALSE);
  gdk_event_free(event);
}

void Tray::on_activate(GtkMenuItem* item, gpointer self) {
  auto* tray = static_cast<Tray*>(self);
  if (tray->updating_) return;
  auto action = static_cast<TrayAction>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), kActionKey)));
  // A check item has already flipped its own mark; the owner decides the
  // real state and the next update() sets the mark from it.
  tray->on_action_(action, gtk_get_current_event_time());
}

void Tray::on_connection_changed(GObject*, gboolean connected, gpointer self) {
  auto* tray = static_cast<Tray*>(self);
  tray->connected_ = connected != FALSE;
  if (tray->connected_) g_print("[Shell] Tray icon shown by the desktop's tray\n");
}

}  // namespace quorvin::shell
