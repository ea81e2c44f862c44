#include "telemetry/platform/wayland_loop.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include <wayland-client.h>

namespace quorvin::telemetry {

bool dispatch_until_woken(wl_display* display, int wake, const WaylandLoopHooks& hooks) {
  std::vector<pollfd> fds;
  for (;;) {
    // libwayland's protocol for a thread that reads itself: empty the queue
    // until the read can be prepared, and from then on either read or cancel.
    while (wl_display_prepare_read(display) != 0) {
      if (!hooks.dispatch()) return false;
    }
    if (hooks.before_wait) hooks.before_wait();
    wl_display_flush(display);
    fds.assign({{wake, POLLIN, 0}, {wl_display_get_fd(display), POLLIN, 0}});
    // poll skips negative descriptors, so a dropped one costs nothing.
    for (int fd : hooks.extra_fds) fds.push_back({fd, POLLIN, 0});
    const int ready = ::poll(fds.data(), fds.size(), -1);
    if (ready < 0 && errno != EINTR) {
      wl_display_cancel_read(display);
      return false;
    }
    if (fds[0].revents != 0) {
      wl_display_cancel_read(display);
      return true;
    }
    if (fds[1].revents & (POLLIN | POLLERR | POLLHUP)) {
      if (wl_display_read_events(display) != 0) return false;
    } else {
      wl_display_cancel_read(display);
    }
    if (!hooks.dispatch()) return false;
    if (!hooks.extra_ready) continue;
    for (std::size_t i = 2; i < fds.size(); ++i) {
      if (fds[i].revents != 0) hooks.extra_ready(i - 2, fds[i].revents);
    }
  }
}

void stop_wayland_loop(int wake, std::thread& thread) {
  if (!thread.joinable()) return;
  std::uint64_t one = 1;
  (void)!::write(wake, &one, sizeof one);
  thread.join();
}

}  // namespace quorvin::telemetry
