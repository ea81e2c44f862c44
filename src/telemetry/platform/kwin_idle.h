#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <tl/expected.hpp>

namespace quorvin::telemetry {

// Idle time from a Wayland compositor's ext_idle_notifier_v1 (KWin 5.27 and
// 6, sway 1.8 and later offer it), else from KDE's older org_kde_kwin_idle
// (sway 1.7, Debian 12's): one notification with the shortest timeout, whose "idled" and
// "resumed" events say when input stopped and started again. The last input
// was one timeout before "idled"; while resumed the user is active now.
// Read on a thread of its own; only kwin_idle.cpp includes Wayland headers.
class WaylandIdle {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // The notification's timeout: input older than this counts as idle.
  static constexpr std::chrono::milliseconds kTimeout{1000};

  // `display` "" means $WAYLAND_DISPLAY; an error when the compositor offers
  // no idle notifier (or no seat).
  static tl::expected<std::shared_ptr<WaylandIdle>, std::string> connect(const std::string& display = "",
                                                                         Clock clock = nullptr);
  ~WaylandIdle();
  WaylandIdle(const WaylandIdle&) = delete;
  WaylandIdle& operator=(const WaylandIdle&) = delete;

  // Whole seconds since the last keyboard or pointer input.
  tl::expected<std::uint64_t, std::string> idle_seconds() const;
  // Whether the compositor last said "idled".
  bool idle() const;
  // Calls `changed` from the connection's thread at every idled or resumed,
  // until the handle is dropped.
  std::shared_ptr<void> watch(std::function<void()> changed);

  struct Impl;

 private:
  explicit WaylandIdle(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace quorvin::telemetry
