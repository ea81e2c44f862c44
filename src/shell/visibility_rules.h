#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace quorvin::shell {

// Why nobody can see the bar right now; None when someone may. The bar's
// ambient motion (twinkle, pulses, glows) pauses for any other answer, since
// every frame it draws costs the same whether or not anyone looks at it.
enum class Unseen { None, Blanked, Locked, Hidden, Idle };

// What the program knows about who can see the bar.
struct SightFacts {
  // The screensaver is on or the monitor is powered down (X11 MIT-SCREEN-SAVER, DPMS).
  bool screen_blanked = false;
  // The session's lock screen is up (logind's LockedHint).
  bool session_locked = false;
  // The bar is iconified, withdrawn to the tray or not mapped.
  bool window_hidden = false;
  // Seconds since the user's last input, as the activity monitor reads it; none
  // when the desktop does not tell.
  std::optional<std::uint64_t> idle_seconds;
};

// Two minutes without input: the user has left the desk or is reading
// elsewhere, and the bar's motion is only a cost.
inline constexpr std::uint64_t kUnseenAfterIdleSeconds = 120;

// The first reason found, in the order a person would name it: a dark or
// locked screen, then a hidden bar, then nobody at the keyboard.
Unseen why_unseen(const SightFacts& facts, std::uint64_t idle_limit_seconds = kUnseenAfterIdleSeconds);

// The page's name for a reason: "blanked", "locked", "hidden", "idle"; empty for None.
std::string unseen_name(Unseen reason);

// How long until the facts are read again. While motion is paused for a dark
// screen or an absent user, the first input must bring it back at once, so
// the look is frequent and cheap; while someone can see the bar, the idle
// limit cannot be reached sooner than the seconds it still lacks, and a
// screensaver starting is noticed within kSlowLook.
inline constexpr std::chrono::milliseconds kQuickLook{150};
inline constexpr std::chrono::milliseconds kSlowLook{2000};
std::chrono::milliseconds next_look(const SightFacts& facts, Unseen reason,
                                    std::uint64_t idle_limit_seconds = kUnseenAfterIdleSeconds);

}  // namespace quorvin::shell
