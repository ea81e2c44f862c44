/*
 * Builds the tray's rows from a status snapshot, with predicates over that status deciding which
 * rows are enabled; nothing is kept between calls, so a changed status needs a new menu.
 */
#include "shell/tray_menu.h"

namespace quorvin::shell {

std::optional<PageActivity> parse_page_activity(std::string_view text) {
  if (text == "idle") return PageActivity::Idle;
  if (text == "busy") return PageActivity::Busy;
  if (text == "session") return PageActivity::Session;
  // Matching is exact: "Idle" or "unknown" gives nullopt, not PageActivity::Unknown.
  return std::nullopt;
}

bool session_running(const DesktopStatus& status) {
  return status.activity == PageActivity::Session || status.monitor_running;
}

bool can_start_session(const DesktopStatus& status) {
  // Not the opposite of session_running: when Busy or Unknown with no monitor session, both are
  // false, so History is enabled while Start Session is not.
  return status.activity == PageActivity::Idle && !status.monitor_running;
}

bool can_open_history(const DesktopStatus& status) { return !session_running(status); }

std::vector<TrayItem> tray_menu(const DesktopStatus& status) {
  std::vector<TrayItem> items;
  items.push_back({TrayAction::ToggleBar, status.bar_visible ? "Hide bar" : "Show bar"});
  items.push_back({TrayAction::ParkingLot, "Parking Lot"});
  items.push_back({TrayAction::StartSession, "Start Session", can_start_session(status)});
  items.push_back({TrayAction::History, "History", can_open_history(status)});
  // The bools fill enabled, checkable, checked and separated by position, so reordering TrayItem's
  // fields would silently change these rows.
  items.push_back({TrayAction::ToggleQuietNotifications, "Silence notifications during sessions", true, true,
                   status.quiet_notifications, true});
  items.push_back({TrayAction::ToggleAutostart, "Start at Login", true, true, status.autostart});
  items.push_back({TrayAction::Quit, "Quit Quorvin", true, false, false, true});
  return items;
}

}  // namespace quorvin::shell
