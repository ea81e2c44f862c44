#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <thread>

struct wl_display;

namespace quorvin::telemetry {

// What a Wayland connection's thread does around its reads.
struct WaylandLoopHooks {
  // Dispatches the events queued on the display; false once the connection
  // is of no more use (a protocol error, or the compositor withdrew what is
  // watched). Required.
  std::function<bool()> dispatch;
  // Called each turn once the queue is empty, just before the wait: where
  // watchers hear of what the dispatch changed, outside any lock `dispatch`
  // takes.
  std::function<void()> before_wait;
  // Descriptors waited on beside the display. They are read afresh at every
  // turn, so one set to -1 meanwhile is no longer waited on.
  std::span<const int> extra_fds;
  // Called after the display's events were dispatched, with the poll events
  // of each extra descriptor that has any.
  std::function<void(std::size_t index, short revents)> extra_ready;
};

// Reads and dispatches `display`'s events on the calling thread, waiting
// between reads on the display, `wake` and the extra descriptors, until
// `wake` turns readable (answers true) or the connection breaks (false).
// The calling thread must be the display's only reader: every dispatch then
// happens on it, and other threads may only send requests and flush.
bool dispatch_until_woken(wl_display* display, int wake, const WaylandLoopHooks& hooks);

// Wakes `thread`, which runs dispatch_until_woken() on the eventfd `wake`, and
// waits for it to end; nothing when it never started.
void stop_wayland_loop(int wake, std::thread& thread);

}  // namespace quorvin::telemetry
