#pragma once

#include <optional>
#include <string>

#include "bridge/result.h"
#include "shell/tray_menu.h"

namespace quorvin::shell {

// Events the shell sends the page (through the ordinary event path):
//  "shell:tray-action" {"action": "parking-lot" | "start-session" | "history"}: a tray or
//      bar-menu choice the page carries out (the bar is already shown);
//  "shell:capture" {}: the capture key was pressed; the bar is shown and has
//      the keyboard focus, the parking lot's input should take it;
//  "shell:quit-requested" {}: the user confirmed quitting during a session;
//      the page saves its recovery snapshot and answers {"quitReady": true}.
inline constexpr const char* kTrayActionEvent = "shell:tray-action";
inline constexpr const char* kCaptureEvent = "shell:capture";
inline constexpr const char* kQuitRequestedEvent = "shell:quit-requested";
//  "shell:parking-lot-changed" {}: a thought was parked from outside the page
//      (quorvin park); the page reads the open items again.
inline constexpr const char* kParkingLotChangedEvent = "shell:parking-lot-changed";

// The payload of a tray-action event; null for actions the shell handles alone.
std::optional<Json> tray_action_payload(TrayAction action);

enum class CaptureOutcome { Done, Cancelled };

// The page's "desktop" shell operation: any of
//   "state": "idle" | "busy" | "session"   what the page is doing now;
//   "capture": "done" | "cancelled"        the capture the key started is over;
//   "autostart": true | false              start at login, or not;
//   "quitReady": true                      the snapshot is saved, quit now;
//   "menu": true                           open the bar's menu for the keyboard
//                                          (Shift+F10, the Menu key).
// Keys the page leaves out change nothing; the answer describes the desktop
// (see desktop_reply).
struct DesktopRequest {
  std::optional<PageActivity> state;
  std::optional<CaptureOutcome> capture;
  std::optional<bool> autostart;
  bool quit_ready = false;
  bool menu = false;
  // "status": what the command line and the D-Bus interface report (see
  // parse_page_status); checked by its reader.
  std::optional<Json> status;
};

tl::expected<DesktopRequest, std::string> parse_desktop_request(const Json& message);

// {"autostart": bool, "captureKey": "Ctrl+Alt+P" | null, "tray": bool,
//  "barVisible": bool, "browserCompanion": {"reported": bool} | null}: what the
// page may show in its settings. The companion is null where tabs are read
// without one; "reported" says whether any browser's companion has reported
// a tab since the program started.
Json desktop_reply(bool autostart, const std::optional<std::string>& capture_key, bool tray, bool bar_visible,
                   std::optional<bool> companion_reported = std::nullopt,
                   const std::optional<std::string>& unheard_browser = std::nullopt);

}  // namespace quorvin::shell
