/*
 * Checks the desktop messages in both directions. Going in, parse_desktop_request turns a JSON
 * object into optional values and plain flags, or refuses it with a fixed error text. Going out,
 * tray_action_payload and desktop_reply build what the page receives. The replies are mostly
 * compared as dumped text, so the order of their keys counts as well as the values.
 */
#include "shell/desktop_messages.h"

#include <gtest/gtest.h>

namespace quorvin::shell {
namespace {

TEST(DesktopRequest, ReadsEveryKey) {
  auto request = parse_desktop_request(
      Json{{"op", "desktop"}, {"state", "session"}, {"capture", "done"}, {"autostart", true}, {"quitReady", true}, {"menu", true}});
  ASSERT_TRUE(request) << request.error();
  EXPECT_EQ(request->state, PageActivity::Session);
  EXPECT_EQ(request->capture, CaptureOutcome::Done);
  EXPECT_EQ(request->autostart, true);
  EXPECT_TRUE(request->quit_ready);
  EXPECT_TRUE(request->menu);
}

// State, capture and autostart are optionals that stay empty, so "not mentioned" differs from
// false. The flags quit_ready and menu have no such third value and read as false.
TEST(DesktopRequest, AbsentAndNullKeysChangeNothing) {
  for (const Json& message : {Json{{"op", "desktop"}},
                              Json{{"op", "desktop"}, {"state", nullptr}, {"capture", nullptr}, {"autostart", nullptr}}}) {
    auto request = parse_desktop_request(message);
    ASSERT_TRUE(request) << request.error();
    EXPECT_FALSE(request->state);
    EXPECT_FALSE(request->capture);
    EXPECT_FALSE(request->autostart);
    EXPECT_FALSE(request->quit_ready);
    EXPECT_FALSE(request->menu);
  }
}

TEST(DesktopRequest, ReadsEachStateAndCaptureOutcome) {
  // These messages carry no "op", so the parser must not insist on it.
  EXPECT_EQ(parse_desktop_request(Json{{"state", "idle"}})->state, PageActivity::Idle);
  EXPECT_EQ(parse_desktop_request(Json{{"state", "busy"}})->state, PageActivity::Busy);
  EXPECT_EQ(parse_desktop_request(Json{{"capture", "cancelled"}})->capture, CaptureOutcome::Cancelled);
}

// Matching is strict: "IDLE" fails on its case, and the number 1 is not taken for a boolean. The
// whole error text is compared, so rewording a message means changing this table too.
TEST(DesktopRequest, RefusesValuesOutsideTheProtocol) {
  struct Bad {
    Json message;
    std::string error;
  };
  for (const auto& [message, error] : std::vector<Bad>{
           {Json::array(), "desktop: expected an object"},
           {Json{{"state", "running"}}, "desktop: \"state\" must be \"idle\", \"busy\" or \"session\""},
           {Json{{"state", "IDLE"}}, "desktop: \"state\" must be \"idle\", \"busy\" or \"session\""},
           {Json{{"state", 1}}, "desktop: \"state\" must be \"idle\", \"busy\" or \"session\""},
           {Json{{"capture", "ok"}}, "desktop: \"capture\" must be \"done\" or \"cancelled\""},
           {Json{{"capture", true}}, "desktop: \"capture\" must be \"done\" or \"cancelled\""},
           {Json{{"autostart", "yes"}}, "desktop: \"autostart\" must be a boolean"},
           {Json{{"quitReady", 1}}, "desktop: \"quitReady\" must be a boolean"},
           {Json{{"menu", "open"}}, "desktop: \"menu\" must be a boolean"},
       }) {
    auto request = parse_desktop_request(message);
    ASSERT_FALSE(request) << message.dump();
    EXPECT_EQ(request.error(), error);
  }
}

TEST(DesktopEvents, OnlyPageActionsReachThePage) {
  EXPECT_EQ(tray_action_payload(TrayAction::ParkingLot), Json({{"action", "parking-lot"}}));
  EXPECT_EQ(tray_action_payload(TrayAction::StartSession), Json({{"action", "start-session"}}));
  EXPECT_EQ(tray_action_payload(TrayAction::History), Json({{"action", "history"}}));
  // An empty result means that there is nothing to send to the page for this action.
  for (auto native : {TrayAction::ToggleBar, TrayAction::ToggleAutostart, TrayAction::Quit}) {
    EXPECT_FALSE(tray_action_payload(native));
  }
}

TEST(DesktopEvents, ReplyDescribesTheDesktop) {
  // Tray and bar visibility are neighbouring booleans, so they get opposite values here to expose
  // a swap. With the browser arguments left out, browserCompanion is null.
  EXPECT_EQ(desktop_reply(true, std::string("Ctrl+Alt+P"), false, true).dump(),
            R"({"autostart":true,"captureKey":"Ctrl+Alt+P","tray":false,"barVisible":true,"browserCompanion":null})");
  // Passing false as the fifth argument is not the same as leaving it out: browserCompanion
  // becomes an object saying that nothing was reported.
  EXPECT_EQ(desktop_reply(false, std::nullopt, true, false, false).dump(),
            R"({"autostart":false,"captureKey":null,"tray":true,"barVisible":false,"browserCompanion":{"reported":false,"unheardBrowser":null}})");
  EXPECT_EQ(desktop_reply(false, std::nullopt, true, false, true, "Chromium")["browserCompanion"],
            Json({{"reported", true}, {"unheardBrowser", "Chromium"}}));
}

}  // namespace
}  // namespace quorvin::shell
