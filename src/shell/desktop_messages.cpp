/*
 * Translates between the page's JSON and the shell's types: tray choices become event payloads,
 * the page's message becomes a DesktopRequest, and the desktop's state becomes the reply. The
 * functions keep no state and carry nothing out; acting on a request is left to the caller.
 */
#include "shell/desktop_messages.h"

namespace quorvin::shell {

std::optional<Json> tray_action_payload(TrayAction action) {
  switch (action) {
    case TrayAction::ParkingLot:
      return Json{{"action", "parking-lot"}};
    case TrayAction::StartSession:
      return Json{{"action", "start-session"}};
    case TrayAction::History:
      return Json{{"action", "history"}};
    default:
      return std::nullopt;
  }
}

// Goes key by key and stops at the first bad value, so the caller gets a whole request or an
// error, never a part. A null value counts as a key left out, and unknown keys are ignored.
tl::expected<DesktopRequest, std::string> parse_desktop_request(const Json& message) {
  if (!message.is_object()) return fail("desktop: expected an object");
  DesktopRequest request;
  if (auto it = message.find("state"); it != message.end() && !it->is_null()) {
    std::optional<PageActivity> state;
    if (it->is_string()) state = parse_page_activity(it->get<std::string>());
    if (!state) return fail("desktop: \"state\" must be \"idle\", \"busy\" or \"session\"");
    request.state = state;
  }
  if (auto it = message.find("capture"); it != message.end() && !it->is_null()) {
    // A value that is not a string becomes empty text, matches neither word and ends in the same
    // error.
    std::string text = it->is_string() ? it->get<std::string>() : "";
    if (text == "done") request.capture = CaptureOutcome::Done;
    else if (text == "cancelled") request.capture = CaptureOutcome::Cancelled;
    else return fail("desktop: \"capture\" must be \"done\" or \"cancelled\"");
  }
  if (auto it = message.find("autostart"); it != message.end() && !it->is_null()) {
    if (!it->is_boolean()) return fail("desktop: \"autostart\" must be a boolean");
    // Optional, so false (turn it off) stays distinct from a missing key; for quitReady and menu,
    // false and missing come to the same.
    request.autostart = it->get<bool>();
  }
  if (auto it = message.find("quitReady"); it != message.end() && !it->is_null()) {
    if (!it->is_boolean()) return fail("desktop: \"quitReady\" must be a boolean");
    request.quit_ready = it->get<bool>();
  }
  if (auto it = message.find("status"); it != message.end() && !it->is_null()) {
    if (!it->is_object()) return fail("desktop: \"status\" must be an object");
    request.status = *it;
  }
  if (auto it = message.find("menu"); it != message.end() && !it->is_null()) {
    if (!it->is_boolean()) return fail("desktop: \"menu\" must be a boolean");
    request.menu = it->get<bool>();
  }
  return request;
}

Json desktop_reply(bool autostart, const std::optional<std::string>& capture_key, bool tray, bool bar_visible,
                   std::optional<bool> companion_reported, const std::optional<std::string>& unheard_browser) {
  Json reply = Json::object();
  reply["autostart"] = autostart;
  reply["captureKey"] = capture_key ? Json(*capture_key) : Json(nullptr);
  reply["tray"] = tray;
  reply["barVisible"] = bar_visible;
  // Null as a whole when companion_reported is empty, whatever unheard_browser holds; a present
  // false still gives an object.
  reply["browserCompanion"] =
      companion_reported
          ? Json{{"reported", *companion_reported}, {"unheardBrowser", unheard_browser ? Json(*unheard_browser) : Json(nullptr)}}
          : Json(nullptr);
  return reply;
}

}  // namespace quorvin::shell
