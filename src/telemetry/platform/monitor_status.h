#pragma once

#include <optional>
#include <string>

namespace quorvin::telemetry {

// What the probe can do in this session, as the setup screen, the log and
// the once-a-minute re-check read it. Every backend answers one.
struct MonitorStatus {
  enum class State {
    // The window in front is seen; nothing for the user to do.
    ready,
    // The desktop is supported but needs one thing from the user first (the
    // GNOME Shell extension enabled, say); `step_action` does it.
    needs_step,
    // Nothing here can be watched; `explanation` says what is missing.
    unavailable,
  };

  // "x11", "wlroots", "kwin", "gnome", "macos", or "none" when no backend runs.
  std::string backend;
  State state = State::ready;
  // For the user, in full sentences; empty when ready.
  std::string explanation;
  // The bridge command the setup screen's button calls for the step
  // ("install_gnome_extension"), and the button's label. Only with needs_step.
  std::optional<std::string> step_action;
  std::optional<std::string> step_label;

  bool ready() const { return state == State::ready; }
};

inline const char* state_name(MonitorStatus::State state) {
  switch (state) {
    case MonitorStatus::State::ready:
      return "ready";
    case MonitorStatus::State::needs_step:
      return "needs_step";
    case MonitorStatus::State::unavailable:
      return "unavailable";
  }
  return "unavailable";
}

}  // namespace quorvin::telemetry
