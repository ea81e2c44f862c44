#include "telemetry/platform/backend_choice.h"

#include <gtest/gtest.h>

namespace quorvin::telemetry {
namespace {

struct Case {
  const char* what;
  SessionOffer offer;
  MonitorBackend expected;
  // Words the explanation must contain (none when a backend is chosen).
  std::vector<std::string> explains;
};

SessionOffer offer(std::optional<std::string> type, std::optional<std::string> wayland,
                   std::optional<std::string> x11, std::optional<std::string> desktop, bool connected,
                   std::set<std::string> globals) {
  return SessionOffer{std::move(type), std::move(wayland), std::move(x11), std::move(desktop), connected,
                      std::move(globals)};
}

const std::set<std::string> kSway{"wl_compositor", "wl_seat", "zwlr_foreign_toplevel_manager_v1",
                                  "ext_idle_notifier_v1"};
const std::set<std::string> kWeston{"wl_compositor", "wl_seat", "xdg_wm_base"};

TEST(ChooseBackend, FollowsTheSessionInTheDocumentedOrder) {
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
      {"GNOME is named as not yet supported",
       offer("wayland", "wayland-0", ":0", "GNOME", true, kWeston), MonitorBackend::unavailable,
       {"GNOME (XDG_CURRENT_DESKTOP)", "not supported yet"}},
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
    if (c.explains.empty()) {
      EXPECT_EQ(choice.explanation, "");
    }
    for (const auto& words : c.explains) EXPECT_NE(choice.explanation.find(words), std::string::npos) << choice.explanation;
  }
}

TEST(ChooseBackend, AgreesWithThePlatformRuleOnWhatIsAWaylandSession) {
  EXPECT_TRUE(is_wayland_session(offer("wayland", std::nullopt, ":0", std::nullopt, false, {})));
  EXPECT_TRUE(is_wayland_session(offer(std::nullopt, "wayland-0", std::nullopt, std::nullopt, false, {})));
  EXPECT_FALSE(is_wayland_session(offer("x11", "wayland-0", ":0", std::nullopt, false, {})));
  EXPECT_FALSE(is_wayland_session(offer("tty", std::nullopt, std::nullopt, std::nullopt, false, {})));
}

}  // namespace
}  // namespace quorvin::telemetry
