/*
 * Checks how a description of the session (type, display variables, desktop name, Wayland globals,
 * bus names) leads to a monitor backend. The offers are built by hand, so the choice is tested
 * without a compositor or a bus. A table runs them through choose_backend and compares both the
 * backend and the explanation; the later tests hold is_wayland_session to the same reading of the
 * variables and check that create_wayland_monitor still returns a working object when nothing
 * supported is offered.
 */
#include "telemetry/platform/backend_choice.h"

#include <gtest/gtest.h>

#include "telemetry/platform/factory.h"

namespace quorvin::telemetry {
namespace {

struct Case {
  const char* what;
  SessionOffer offer;
  MonitorBackend expected;
  // Words the explanation must contain (none when a backend is chosen).
  std::vector<std::string> explains;
};

// The first four parameters share one type, so the compiler will not notice two of them swapped:
// they are session type, WAYLAND_DISPLAY, DISPLAY and XDG_CURRENT_DESKTOP. Leaving out bus gives
// an empty set, which stands for no session bus having answered.
SessionOffer offer(std::optional<std::string> type, std::optional<std::string> wayland,
                   std::optional<std::string> x11, std::optional<std::string> desktop, bool connected,
                   std::set<std::string> globals, std::set<std::string> bus = {}) {
  return SessionOffer{std::move(type), std::move(wayland), std::move(x11), std::move(desktop), connected,
                      std::move(globals), std::move(bus)};
}

// The only set here with zwlr_foreign_toplevel_manager_v1, the global that leads to the wlroots
// backend whatever the desktop is called.
const std::set<std::string> kSway{"wl_compositor", "wl_seat", "zwlr_foreign_toplevel_manager_v1",
                                  "ext_idle_notifier_v1"};
const std::set<std::string> kWeston{"wl_compositor", "wl_seat", "xdg_wm_base"};
// These globals do not select KWin by themselves: the rows that pair them with a bus lacking
// org.kde.KWin expect unavailable.
const std::set<std::string> kKWinGlobals{"wl_compositor", "wl_seat", "org_kde_plasma_window_management",
                                         "ext_idle_notifier_v1", "org_kde_kwin_idle"};
const std::set<std::string> kMutterGlobals{"wl_compositor", "wl_seat", "xdg_wm_base", "gtk_shell1"};
// A bus that answers but holds neither desktop. It differs from an empty set, because the
// explanation then names the missing bus name instead of the missing bus.
const std::set<std::string> kPlainBus{"org.freedesktop.DBus", "org.freedesktop.Notifications"};
const std::set<std::string> kKWinBus{"org.freedesktop.DBus", "org.kde.KWin", "org.kde.plasmashell"};
const std::set<std::string> kGnomeBus{"org.freedesktop.DBus", "org.gnome.Shell", "org.gnome.Mutter.IdleMonitor"};

TEST(ChooseBackend, FollowsTheSessionInTheDocumentedOrder) {
  // Together the rows fix the order of the rules. A session type of x11, or no type with DISPLAY
  // set or with neither display set, gives X11. Otherwise the wlroots global is looked for first,
  // then KWin on the bus, then GNOME Shell. The nested sway row shows this: its bus holds
  // org.kde.KWin, yet its globals hold the wlroots protocol, so wlroots is expected.
  const std::vector<Case> cases = {
      {"plain X11 session", offer("x11", std::nullopt, ":0", "openbox", false, {}), MonitorBackend::x11, {}},
      {"no variables at all stays X11", offer(std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, {}),
       MonitorBackend::x11, {}},
      {"WAYLAND_DISPLAY beside DISPLAY without a session type stays X11",
       offer(std::nullopt, "wayland-1", ":0", std::nullopt, true, kSway), MonitorBackend::x11, {}},
      {"sway", offer("wayland", "wayland-1", std::nullopt, "sway", true, kSway), MonitorBackend::wlroots, {}},
      {"sway with XWayland: the session type wins over DISPLAY",
       offer("wayland", "wayland-1", ":0", "sway", true, kSway), MonitorBackend::wlroots, {}},
      {"an unknown compositor offering the protocol",
       offer(std::nullopt, "wayland-0", std::nullopt, std::nullopt, true, kSway), MonitorBackend::wlroots, {}},
      {"weston offers no toplevel protocol",
       offer("wayland", "wayland-0", std::nullopt, "weston", true, kWeston), MonitorBackend::unavailable,
       {"weston", "zwlr_foreign_toplevel_manager_v1", "sway"}},
      {"KDE Plasma: KWin on the bus", offer("wayland", "wayland-0", ":0", "KDE", true, kKWinGlobals, kKWinBus),
       MonitorBackend::kwin, {}},
      {"KWin on the bus decides even without KDE in XDG_CURRENT_DESKTOP",
       offer("wayland", "wayland-0", std::nullopt, std::nullopt, true, kKWinGlobals, kKWinBus),
       MonitorBackend::kwin, {}},
      {"KDE named but KWin absent from the bus is only a hint",
       offer("wayland", "wayland-0", std::nullopt, "KDE", true, kKWinGlobals, kPlainBus),
       MonitorBackend::unavailable, {"XDG_CURRENT_DESKTOP=KDE", "org.kde.KWin is not on the session bus"}},
      {"KDE named and no session bus at all",
       offer("wayland", "wayland-0", std::nullopt, "KDE", true, kKWinGlobals, {}), MonitorBackend::unavailable,
       {"no session bus answered", "KDE Plasma 5.27"}},
      {"GNOME: the Shell on the bus",
       offer("wayland", "wayland-0", ":0", "ubuntu:GNOME", true, kMutterGlobals, kGnomeBus),
       MonitorBackend::gnome, {}},
      {"GNOME named but the Shell absent from the bus",
       offer("wayland", "wayland-0", ":0", "ubuntu:GNOME", true, kMutterGlobals, kPlainBus),
       MonitorBackend::unavailable, {"org.gnome.Shell is not on the session bus", "Shell extension"}},
      {"the wlroots protocol wins over a desktop's name on the bus (a nested sway)",
       offer("wayland", "wayland-1", std::nullopt, "KDE", true, kSway, kKWinBus), MonitorBackend::wlroots, {}},
      {"KWin is asked before GNOME Shell",
       offer("wayland", "wayland-0", std::nullopt, std::nullopt, true, kWeston,
             {"org.kde.KWin", "org.gnome.Shell"}),
       MonitorBackend::kwin, {}},
      {"X11 stays X11 whatever the bus holds", offer("x11", std::nullopt, ":0", "GNOME", false, {}, kGnomeBus),
       MonitorBackend::x11, {}},
      {"weston names every supported desktop and what is missing",
       offer("wayland", "wayland-0", std::nullopt, "weston", true, kWeston, kPlainBus),
       MonitorBackend::unavailable,
       {"weston (XDG_CURRENT_DESKTOP)", "sway", "KDE Plasma 5.27", "GNOME with Quorvin's Shell extension",
        "neither KWin (org.kde.KWin) nor GNOME Shell (org.gnome.Shell)"}},
      {"a compositor that does not answer",
       offer("wayland", "wayland-9", std::nullopt, "sway", false, {}), MonitorBackend::unavailable,
       {"WAYLAND_DISPLAY=wayland-9", "did not answer"}},
      {"a Wayland session without WAYLAND_DISPLAY",
       offer("wayland", std::nullopt, std::nullopt, std::nullopt, false, {}), MonitorBackend::unavailable,
       {"WAYLAND_DISPLAY is not set"}},
      {"an empty WAYLAND_DISPLAY counts as unset",
       offer("wayland", "", ":0", std::nullopt, false, {}), MonitorBackend::unavailable,
       {"WAYLAND_DISPLAY is not set"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const BackendChoice choice = choose_backend(c.offer);
    EXPECT_EQ(choice.backend, c.expected);
    // An empty list is a check too: a chosen backend must come with no explanation at all. Each
    // unavailable row lists at least one phrase, so none of them slips through here without its
    // text being tested.
    if (c.explains.empty()) {
      EXPECT_EQ(choice.explanation, "");
    }
    for (const auto& words : c.explains) EXPECT_NE(choice.explanation.find(words), std::string::npos) << choice.explanation;
  }
}

// The session type decides when it is wayland or x11, even against the display variables: x11 with
// WAYLAND_DISPLAY set is not a Wayland session. Without a type, WAYLAND_DISPLAY alone is enough.
TEST(ChooseBackend, AgreesWithThePlatformRuleOnWhatIsAWaylandSession) {
  EXPECT_TRUE(is_wayland_session(offer("wayland", std::nullopt, ":0", std::nullopt, false, {})));
  EXPECT_TRUE(is_wayland_session(offer(std::nullopt, "wayland-0", std::nullopt, std::nullopt, false, {})));
  EXPECT_FALSE(is_wayland_session(offer("x11", "wayland-0", ":0", std::nullopt, false, {})));
  EXPECT_FALSE(is_wayland_session(offer("tty", std::nullopt, std::nullopt, std::nullopt, false, {})));
}

TEST(CreateWaylandMonitor, ASessionOfferingNothingGetsAProbeThatSaysWhatIsMissing) {
  const SessionOffer weston = offer("wayland", "wayland-0", std::nullopt, "weston", true, kWeston, kPlainBus);
  auto monitor = create_wayland_monitor(weston);
  ASSERT_NE(monitor, nullptr);
  const MonitorStatus status = monitor->status();
  EXPECT_EQ(status.state, MonitorStatus::State::unavailable);
  EXPECT_EQ(status.backend, "none");
  EXPECT_EQ(monitor->backend_name(), "none");
  // Compared with the chooser's own text, not a copy of it, so the wording can change in one place
  // while the two must still agree.
  EXPECT_EQ(status.explanation, choose_backend(weston).explanation);
  EXPECT_FALSE(status.step_action.has_value());
  // Its samples answer the same sentence, and the loop keeps running on them.
  auto sample = monitor->get_frontmost_app();
  // Must stop the test on failure, since error() may be read only when the sample holds no value.
  ASSERT_FALSE(sample);
  EXPECT_EQ(sample.error(), status.explanation);
  EXPECT_FALSE(monitor->get_idle_time_seconds());
}

}  // namespace
}  // namespace quorvin::telemetry
