#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace quorvin::telemetry {

// One toplevel as a wlroots compositor describes it.
struct WlrToplevel {
  // Our number for the compositor's handle, never reused: two windows of one
  // application are two handles.
  std::uint64_t handle = 0;
  std::optional<std::string> app_id;
  std::optional<std::string> title;
  bool activated = false;
  bool minimized = false;
  // From sway's IPC, when it is there and names this window.
  std::optional<std::uint32_t> pid;
};

// A connection to a wlroots compositor's zwlr_foreign_toplevel_manager_v1 and,
// where $SWAYSOCK names one, to sway's IPC for the process ids the protocol
// does not give. Both are read on a thread of its own, which applies each
// toplevel's changes at its `done` event and calls the watchers then.
// Only wlr_desktop.cpp includes Wayland headers.
class WlrDesktop {
 public:
  // `display` "" means $WAYLAND_DISPLAY; `swaysock` "" means no IPC.
  static tl::expected<std::shared_ptr<WlrDesktop>, std::string> connect(const std::string& display,
                                                                       const std::string& swaysock);
  ~WlrDesktop();
  WlrDesktop(const WlrDesktop&) = delete;
  WlrDesktop& operator=(const WlrDesktop&) = delete;

  // The activated toplevel, if any.
  std::optional<WlrToplevel> active() const;
  std::vector<WlrToplevel> toplevels() const;
  // False once the compositor connection broke.
  bool healthy() const;

  // Calls `changed` from the connection's thread after every change of the
  // active toplevel or of its app id or title, until the handle is dropped.
  std::shared_ptr<void> watch(std::function<void()> changed);

  // Asks the compositor to activate the toplevel; false when it is gone.
  bool activate(std::uint64_t handle);
  // Asks for the toplevel to be minimised and waits until the compositor has
  // handled everything asked so far; answers the minimised state it reports
  // then (false when it has none), or an error when it did not answer.
  tl::expected<bool, std::string> minimize(std::uint64_t handle, std::chrono::milliseconds timeout);
  // Waits until the compositor has answered everything asked so far.
  bool sync(std::chrono::milliseconds timeout);

  struct Impl;

 private:
  explicit WlrDesktop(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The interfaces the registry of `display` ("" = $WAYLAND_DISPLAY)
// announces; an error when no compositor answers there.
tl::expected<std::set<std::string>, std::string> wayland_registry_globals(const std::string& display);

}  // namespace quorvin::telemetry
