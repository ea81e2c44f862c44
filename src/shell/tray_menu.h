#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvin::shell {

// What the page last said it is doing. Unknown until it first says, and while
// a page that predates the tray never does.
enum class PageActivity { Unknown, Idle, Busy, Session };

std::optional<PageActivity> parse_page_activity(std::string_view text);

// Everything the tray menu and the quit path depend on.
struct DesktopStatus {
  bool bar_visible = true;
  PageActivity activity = PageActivity::Unknown;
  // The activity monitor has announced a session start and not yet its end;
  // a native fact that holds even when the page reports nothing.
  bool monitor_running = false;
  bool autostart = false;
  // "Silence notifications during sessions" is on.
  bool quiet_notifications = false;
};

// A session is in progress: quitting must ask first and keep the recovery
// snapshot.
bool session_running(const DesktopStatus& status);
// "Start Session" is offered only from the idle bar.
bool can_start_session(const DesktopStatus& status);
// The history is a look back: offered whenever no session is running.
bool can_open_history(const DesktopStatus& status);

enum class TrayAction { ToggleBar, ParkingLot, StartSession, History, ToggleQuietNotifications, ToggleAutostart, Quit };

struct TrayItem {
  TrayAction action;
  std::string label;
  bool enabled = true;
  bool checkable = false;
  bool checked = false;
  // Drawn with a separator above it.
  bool separated = false;
};

// The menu of the tray icon and of a right-click on the bar, in order.
std::vector<TrayItem> tray_menu(const DesktopStatus& status);

}  // namespace quorvin::shell
