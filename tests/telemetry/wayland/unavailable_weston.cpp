// The path where nothing can be watched, against a real compositor that
// offers no window protocol (a private headless weston started by
// scripts/with-weston, with no session bus).
#include <gtest/gtest.h>

#include <cstdlib>

#include "permissions/permission_state.h"
#include "telemetry/app_control.h"
#include "telemetry/fake_process_runner.h"
#include "telemetry/platform/factory.h"

namespace quorvin::telemetry {
namespace {

TEST(WestonSession, NothingToWatchIsExplainedAndEverythingElseKeepsWorking) {
  ASSERT_NE(std::getenv("WAYLAND_DISPLAY"), nullptr) << "run under scripts/with-weston";

  const SessionOffer offer = current_session_offer();
  EXPECT_TRUE(offer.wayland_connected);
  EXPECT_EQ(offer.wayland_globals.count("wl_compositor"), 1u);
  EXPECT_EQ(offer.wayland_globals.count(kWlrToplevelManager), 0u);
  EXPECT_TRUE(offer.bus_names.empty()) << "with-weston starts no session bus";
  const BackendChoice choice = choose_backend(offer);
  ASSERT_EQ(choice.backend, MonitorBackend::unavailable);
  for (const char* words : {"weston (XDG_CURRENT_DESKTOP)", kWlrToplevelManager, "sway", "KDE Plasma 5.27",
                            "GNOME with Quorvin's Shell extension"}) {
    EXPECT_NE(choice.explanation.find(words), std::string::npos) << words << " missing from: " << choice.explanation;
  }

  // The program's probe: samples answer the sentence, the status says so.
  auto probe = create_platform_monitor("linux-wayland");
  EXPECT_EQ(probe->platform_name(), "linux-wayland");
  EXPECT_EQ(probe->backend_name(), "none");
  MonitorStatus status = probe->status();
  EXPECT_EQ(status.state, MonitorStatus::State::unavailable);
  EXPECT_EQ(status.explanation, choice.explanation);
  auto sample = probe->get_frontmost_app();
  ASSERT_FALSE(sample);
  EXPECT_EQ(sample.error(), choice.explanation);
  // Asking again finds the same: still nothing, still the same sentence.
  probe->recheck();
  EXPECT_EQ(probe->status().explanation, choice.explanation);

  // What the setup screen is told.
  testing::FakeProcessRunner runner;
  const permissions::PermissionState state =
      permissions::get_permission_state("linux-wayland", runner, probe->status());
  EXPECT_FALSE(state.all_granted);
  EXPECT_EQ(state.instructions, choice.explanation);

  // Focus and minimise have nothing to drive: false, not an error.
  auto control = create_app_control("linux-wayland", std::make_shared<testing::FakeProcessRunner>());
  EXPECT_EQ(control->focus_app("Files"), Result(false));
  EXPECT_EQ(control->minimize_app("Files"), Result(false));
}

}  // namespace
}  // namespace quorvin::telemetry
