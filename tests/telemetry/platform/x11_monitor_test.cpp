#include <gtest/gtest.h>

#ifndef __APPLE__
#include <unistd.h>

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

// A sample may skip the server only when the watch is alive, has read no
// switch since the last sample, and has nothing unread on its connection (a
// pipe stands in for it here).
TEST(X11Monitor, TheWatchVouchesForTheSameWindowOnlyWithNothingUnread) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ActiveWindowWatchState state;
  state.fd = fds[0];
  EXPECT_FALSE(same_window_in_front(state)) << "a new watch has not seen the first window";
  EXPECT_TRUE(same_window_in_front(state)) << "the first answer took the change";
  state.changed = true;
  EXPECT_FALSE(same_window_in_front(state));
  EXPECT_TRUE(same_window_in_front(state));
  ASSERT_EQ(::write(fds[1], "e", 1), 1);
  EXPECT_FALSE(same_window_in_front(state)) << "an event the watch has not read yet may be a switch";
  char byte;
  ASSERT_EQ(::read(fds[0], &byte, 1), 1);
  EXPECT_TRUE(same_window_in_front(state));
  state.alive = false;
  EXPECT_FALSE(same_window_in_front(state)) << "a watch that ended vouches for nothing";
  state.alive = true;
  state.fd = -1;
  EXPECT_FALSE(same_window_in_front(state));
  ::close(fds[0]);
  ::close(fds[1]);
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
