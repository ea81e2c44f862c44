// The Wayland read loop against a socket pair whose other end stands for the
// compositor: what ends the loop, and how the extra descriptors are handed
// over. Everything runs on the test's thread; nothing waits for time.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <span>
#include <vector>

#include <gtest/gtest.h>
#include <wayland-client.h>

#include "telemetry/platform/wayland_loop.h"

namespace quorvin::telemetry {
namespace {

class WaylandLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    display_ = wl_display_connect_to_fd(pair[0]);
    ASSERT_NE(display_, nullptr);
    compositor_ = pair[1];
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ASSERT_GE(wake_, 0);
    hooks_.dispatch = [this] {
      ++dispatches_;
      return wl_display_dispatch_pending(display_) >= 0;
    };
  }
  void TearDown() override {
    if (display_ != nullptr) wl_display_disconnect(display_);
    if (compositor_ >= 0) ::close(compositor_);
    if (wake_ >= 0) ::close(wake_);
    for (int fd : pipes_) ::close(fd);
  }

  static void poke(int fd) {
    std::uint64_t one = 1;
    ASSERT_EQ(::write(fd, &one, sizeof one), static_cast<ssize_t>(sizeof one));
  }
  // A pipe's reading end; its writing end is `writer`.
  int pipe_reader(int& writer) {
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    pipes_.push_back(ends[0]);
    pipes_.push_back(ends[1]);
    writer = ends[1];
    return ends[0];
  }

  wl_display* display_ = nullptr;
  int compositor_ = -1;
  int wake_ = -1;
  std::vector<int> pipes_;
  WaylandLoopHooks hooks_;
  int dispatches_ = 0;
};

TEST_F(WaylandLoop, TheWakeEndsItWithTrueBeforeAnythingIsRead) {
  int waits = 0;
  hooks_.before_wait = [&] { ++waits; };
  poke(wake_);
  EXPECT_TRUE(dispatch_until_woken(display_, wake_, hooks_));
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(dispatches_, 0);
}

TEST_F(WaylandLoop, TheCompositorHangingUpEndsItWithFalse) {
  ::close(compositor_);
  compositor_ = -1;
  EXPECT_FALSE(dispatch_until_woken(display_, wake_, hooks_));
  EXPECT_NE(wl_display_get_error(display_), 0);
}

TEST_F(WaylandLoop, ADispatchThatGivesUpEndsItWithFalseAndNoExtraIsHandedOver) {
  int writer = -1;
  const int extra = pipe_reader(writer);
  poke(writer);
  hooks_.dispatch = [] { return false; };
  hooks_.extra_fds = std::span<const int>(&extra, 1);
  bool handed = false;
  hooks_.extra_ready = [&](std::size_t, short) { handed = true; };
  EXPECT_FALSE(dispatch_until_woken(display_, wake_, hooks_));
  EXPECT_FALSE(handed);
}

TEST_F(WaylandLoop, AReadyExtraIsHandedOverByIndexAndOneSetToMinusOneIsNoLongerWaitedOn) {
  int first_writer = -1;
  int second_writer = -1;
  int extras[2] = {pipe_reader(first_writer), pipe_reader(second_writer)};
  hooks_.extra_fds = std::span<const int>(extras, 2);
  std::vector<std::size_t> handed;
  hooks_.extra_ready = [&](std::size_t index, short revents) {
    handed.push_back(index);
    EXPECT_TRUE(revents & POLLIN);
    if (index == 0) {
      // Dropped while still readable: were it waited on again, it would be
      // handed over again on the next turn.
      extras[0] = -1;
      poke(second_writer);
    } else {
      poke(wake_);
    }
  };
  poke(first_writer);
  EXPECT_TRUE(dispatch_until_woken(display_, wake_, hooks_));
  EXPECT_EQ(handed, (std::vector<std::size_t>{0, 1}));
  // Each turn that was not woken dispatched once.
  EXPECT_EQ(dispatches_, 2);
}

}  // namespace
}  // namespace quorvin::telemetry
