/*
 * Checks the tray menu that tray_menu builds from a DesktopStatus. A table runs through
 * combinations of bar visibility, page activity and a running monitor; separate tests cover the
 * two check items and the separators. Items are looked up by position, so moving or inserting one
 * means adjusting the indexes throughout.
 */
#include "shell/tray_menu.h"

#include <gtest/gtest.h>

#include <cctype>
#include <vector>

namespace quorvin::shell {
namespace {

struct MenuCase {
  const char* name;
  DesktopStatus status;
  const char* bar_label;
  bool start_enabled;
  bool asks_before_quit;
};

// Failure output then shows the case's name instead of the raw bytes of the struct.
void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

class TrayMenuTable : public ::testing::TestWithParam<MenuCase> {};

TEST_P(TrayMenuTable, ItemsFollowTheState) {
  const MenuCase& c = GetParam();
  auto items = tray_menu(c.status);
  std::vector<std::string> labels;
  for (const auto& item : items) labels.push_back(item.label);
  // Comparing the whole list fixes the number and order of the items. Only the first label changes
  // with the state.
  EXPECT_EQ(labels, (std::vector<std::string>{c.bar_label, "Parking Lot", "Start Session", "History",
                                              "Silence notifications during sessions", "Start at Login",
                                              "Quit Quorvin"}));
  EXPECT_EQ(items[0].action, TrayAction::ToggleBar);
  EXPECT_TRUE(items[0].enabled);
  EXPECT_TRUE(items[1].enabled) << "the parking lot is always reachable";
  EXPECT_EQ(items[2].enabled, c.start_enabled);
  EXPECT_EQ(items[3].action, TrayAction::History);
  // History depends on the session alone: on a busy page it stays enabled while Start Session is
  // disabled.
  EXPECT_EQ(items[3].enabled, !c.asks_before_quit) << "the history is offered whenever no session runs";
  EXPECT_TRUE(items[5].enabled) << "quitting is always possible";
  EXPECT_EQ(session_running(c.status), c.asks_before_quit);
}

// Fields not set here, such as the two check item settings, keep their defaults.
DesktopStatus make(bool visible, PageActivity activity, bool monitor) {
  DesktopStatus s;
  s.bar_visible = visible;
  s.activity = activity;
  s.monitor_running = monitor;
  return s;
}

// A session counts as running if either the page or the monitor says so, which is why an idle page
// over a running monitor disables the start and asks before quitting. An unknown page with no
// monitor still blocks the start, but has no session to ask about.
INSTANTIATE_TEST_SUITE_P(
    States, TrayMenuTable,
    ::testing::Values(
        MenuCase{"idle bar", make(true, PageActivity::Idle, false), "Hide bar", true, false},
        MenuCase{"hidden idle bar", make(false, PageActivity::Idle, false), "Show bar", true, false},
        // Calibration, the resume prompt, the post-session walk-through.
        MenuCase{"busy page", make(true, PageActivity::Busy, false), "Hide bar", false, false},
        MenuCase{"session", make(true, PageActivity::Session, true), "Hide bar", false, true},
        MenuCase{"hidden during a session", make(false, PageActivity::Session, true), "Show bar", false, true},
        // A page that never reports still cannot start a second session over a
        // running monitor, and quitting still asks.
        MenuCase{"silent page, monitor running", make(true, PageActivity::Unknown, true), "Hide bar", false, true},
        MenuCase{"page says idle, monitor still running", make(true, PageActivity::Idle, true), "Hide bar", false,
                 true},
        MenuCase{"silent page, nothing running", make(true, PageActivity::Unknown, false), "Hide bar", false, false}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so "busy page" becomes
      // "busy_page". The cast is needed because isalnum is undefined for negative char values.
      std::string name = info.param.name;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(TrayMenu, StartAtLoginIsACheckItemMirroringTheSetting) {
  DesktopStatus status;
  for (bool on : {false, true}) {
    status.autostart = on;
    auto items = tray_menu(status);
    EXPECT_EQ(items[5].action, TrayAction::ToggleAutostart);
    EXPECT_TRUE(items[5].checkable);
    EXPECT_EQ(items[5].checked, on);
    EXPECT_FALSE(items[4].checked) << "the other setting is not touched";
  }
}

// Only this setting is changed, so the login item at index 5 has to stay unchecked in both rounds.
TEST(TrayMenu, SilencingNotificationsIsACheckItemMirroringItsSetting) {
  DesktopStatus status;
  for (bool on : {false, true}) {
    status.quiet_notifications = on;
    auto items = tray_menu(status);
    EXPECT_EQ(items[4].action, TrayAction::ToggleQuietNotifications);
    EXPECT_TRUE(items[4].checkable);
    EXPECT_TRUE(items[4].enabled) << "it can be changed during a session too";
    EXPECT_EQ(items[4].checked, on);
    EXPECT_FALSE(items[5].checked);
  }
}

TEST(TrayMenu, SeparatorsSetQuitApart) {
  auto items = tray_menu(DesktopStatus{});
  std::vector<bool> separated;
  for (const auto& item : items) separated.push_back(item.separated);
  // The marks at indexes 4 and 6 stand before their items and make three groups: four actions, two
  // settings, and Quit alone.
  EXPECT_EQ(separated, (std::vector<bool>{false, false, false, false, true, false, true}));
  EXPECT_EQ(items.back().action, TrayAction::Quit);
}

}  // namespace
}  // namespace quorvin::shell
