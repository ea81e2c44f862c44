#include "shell/visibility_rules.h"

#include <algorithm>

namespace quorvin::shell {

Unseen why_unseen(const SightFacts& facts, std::uint64_t idle_limit_seconds) {
  if (facts.screen_blanked) return Unseen::Blanked;
  if (facts.session_locked) return Unseen::Locked;
  if (facts.window_hidden) return Unseen::Hidden;
  if (facts.idle_seconds && *facts.idle_seconds >= idle_limit_seconds) return Unseen::Idle;
  return Unseen::None;
}

std::string unseen_name(Unseen reason) {
  switch (reason) {
    case Unseen::Blanked:
      return "blanked";
    case Unseen::Locked:
      return "locked";
    case Unseen::Hidden:
      return "hidden";
    case Unseen::Idle:
      return "idle";
    case Unseen::None:
      break;
  }
  return "";
}

std::chrono::milliseconds next_look(const SightFacts& facts, Unseen reason, std::uint64_t idle_limit_seconds) {
  // A dark screen or an absent user comes back with the first input.
  if (reason == Unseen::Blanked || reason == Unseen::Idle) return kQuickLook;
  // Locking and hiding are announced (logind's signal, the window's state);
  // the look only notices the screen going dark meanwhile.
  if (reason != Unseen::None || !facts.idle_seconds) return kSlowLook;
  const std::uint64_t left = idle_limit_seconds > *facts.idle_seconds ? idle_limit_seconds - *facts.idle_seconds : 0;
  const auto until_limit = std::chrono::milliseconds(left * 1000);
  return std::clamp(until_limit, kQuickLook, kSlowLook);
}

}  // namespace quorvin::shell
