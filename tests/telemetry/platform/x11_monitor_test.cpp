#include <gtest/gtest.h>

#ifndef __APPLE__
#include "telemetry/platform/x11_monitor.h"
#endif

#include "telemetry/platform/factory.h"

namespace quorvin::telemetry {
namespace {

#ifndef __APPLE__
TEST(X11Monitor, AnUnreachableDisplayIsAnErrorNotACrash) {
  X11Monitor probe(":987654");
  auto sample = probe.get_frontmost_app();
  ASSERT_FALSE(sample);
  EXPECT_NE(sample.error().find("Cannot open X display"), std::string::npos);
  EXPECT_FALSE(probe.get_idle_time_seconds());
  EXPECT_FALSE(probe.get_browser_tab(std::string("firefox.desktop")));
  EXPECT_TRUE(probe.is_browser(std::string("firefox.desktop")));
}
#endif

TEST(PlatformFactory, PicksTheProbeOfThePlatform) {
#ifndef __APPLE__
  EXPECT_EQ(create_platform_monitor("linux-x11")->platform_name(), "linux-x11");
#endif
  EXPECT_EQ(create_platform_monitor("macos")->platform_name(), "macos");
  auto wayland = create_platform_monitor("linux-wayland");
  EXPECT_EQ(wayland->platform_name(), "linux-wayland");
  EXPECT_FALSE(wayland->get_frontmost_app());
  EXPECT_NE(create_process_runner(), nullptr);
}

}  // namespace
}  // namespace quorvin::telemetry
