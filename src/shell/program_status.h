#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "bridge/result.h"

namespace quorvin::shell {

// What the program is doing, as `quorvin status`, its --json form and the
// D-Bus interface tell the rest of the desktop. The page owns all of it and
// reports it through the "desktop" operation; until it first does, the state
// is "starting".
struct ProgramStatus {
  // "starting", "loading", "recovery", "not-calibrated", "idle", "session",
  // "paused", "post-session"; "not-running" only on the caller's side.
  std::string state = "starting";
  // "Zen", "Flow" or "Legend" while a session exists (session, paused).
  std::optional<std::string> mode;
  int elapsed_seconds = 0;
  // The planned time with the extensions added: where the clock ends.
  int planned_seconds = 0;
  // The current bandwidth, a whole number 0..100.
  int bandwidth = 0;
  // The daily streak's current count.
  int streak = 0;
  bool calibrated = false;
  // "delay-gate" or "block-screen" while one is open.
  std::optional<std::string> intervention;

  bool operator==(const ProgramStatus&) const = default;
};

// The --json object's version; raised when a key changes meaning or goes.
inline constexpr int kStatusVersion = 1;

ProgramStatus not_running_status();

// Whether a session is in progress (running or paused).
bool in_session(const ProgramStatus& status);

// The page's report: {"state", "mode", "elapsedSeconds", "plannedSeconds",
// "bandwidth", "streak", "calibrated", "intervention"}.
tl::expected<ProgramStatus, std::string> parse_page_status(const Json& report);

// {"version": 1, "state", "mode", "elapsedSeconds", "plannedSeconds",
//  "bandwidth", "streak", "calibrated", "intervention"}; mode and
// intervention are null outside a session, the clock 0.
Json status_json(const ProgramStatus& status);

// One line a person reads: "Idle · bandwidth 80 · streak 3",
// "Calibrate today", "Flow 12:34 / 25:00 · bandwidth 72".
std::string status_line(const ProgramStatus& status);

// "12:34"; minutes past 59 stay minutes ("90:00").
std::string clock_text(int seconds);

// Lets changes through at most once per interval: the first change goes out
// at once, later ones within the interval are held and the latest is sent
// when it has passed. The caller keeps the value; this only keeps time, and
// is handed the time, so it is tested without waiting.
class ChangePacer {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  explicit ChangePacer(std::chrono::milliseconds interval = std::chrono::milliseconds(1000)) : interval_(interval) {}

  // A change at `now`. True: send it now. False: it is held; send it when
  // due() has come (call fire()).
  bool changed(TimePoint now);
  // When a held change is to be sent; none when nothing is held.
  std::optional<TimePoint> due() const { return held_ ? std::optional<TimePoint>(*last_sent_ + interval_) : std::nullopt; }
  // The held change's time has come (`now` ≥ due()): true when it is to be
  // sent now.
  bool fire(TimePoint now);

 private:
  std::chrono::milliseconds interval_;
  std::optional<TimePoint> last_sent_;
  bool held_ = false;
};

}  // namespace quorvin::shell
