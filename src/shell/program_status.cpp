/*
 * Turns the page's JSON report into a checked ProgramStatus, and turns such a status back into
 * JSON or into one line for a person. A report passes parse_page_status() first, which refuses
 * unknown words and clamps numbers, so the two writers need no checks of their own. ChangePacer
 * stands apart and deals only in times: its caller keeps the latest value, asks changed() at each
 * change, and must call fire() once due() has come or the held change stays unsent.
 */
#include "shell/program_status.h"

#include <array>
#include <cmath>

namespace quorvin::shell {

namespace {

// The states a report may name. "starting" and "not-running" are left out, so a page that sends
// either is refused.
constexpr std::array<const char*, 7> kPageStates = {"loading", "recovery", "not-calibrated", "idle",
                                                    "session", "paused",   "post-session"};

// A missing or null key gives 0 without an error. Otherwise the number is rounded and then
// clamped: for 0..100, 79.5 becomes floor(80.0) = 80 and 140 becomes 100.
tl::expected<int, std::string> whole(const Json& report, const char* key, int low, int high) {
  auto it = report.find(key);
  if (it == report.end() || it->is_null()) return 0;
  if (!it->is_number()) return fail(std::string("status: \"") + key + "\" must be a number");
  double value = it->get<double>();
  // NaN compares false with both limits below, so it would pass the clamp and reach the cast to
  // int, which is undefined for it.
  if (!std::isfinite(value)) return fail(std::string("status: \"") + key + "\" must be a number");
  // Rounded as the bar shows it; clamped so a wild value cannot overflow.
  value = std::floor(value + 0.5);
  if (value < low) value = low;
  if (value > high) value = high;
  return static_cast<int>(value);
}

}  // namespace

ProgramStatus not_running_status() {
  ProgramStatus status;
  status.state = "not-running";
  return status;
}

bool in_session(const ProgramStatus& status) { return status.state == "session" || status.state == "paused"; }

// The first fault ends the parse with its text, and no half-filled status gets out. Mode,
// intervention and clock are read only in a session; in other states they keep their defaults even
// if the report carries them.
tl::expected<ProgramStatus, std::string> parse_page_status(const Json& report) {
  if (!report.is_object()) return fail("status: expected an object");
  ProgramStatus status;
  auto state = report.find("state");
  if (state == report.end() || !state->is_string()) return fail("status: \"state\" must be a text");
  status.state = state->get<std::string>();
  bool known = false;
  for (const char* name : kPageStates) known = known || status.state == name;
  if (!known) return fail("status: unknown state \"" + status.state + "\"");

  if (in_session(status)) {
    auto mode = report.find("mode");
    if (mode != report.end() && mode->is_string()) {
      std::string text = mode->get<std::string>();
      if (text != "Zen" && text != "Flow" && text != "Legend") return fail("status: unknown mode \"" + text + "\"");
      status.mode = text;
    }
    auto gate = report.find("intervention");
    if (gate != report.end() && !gate->is_null()) {
      std::string text = gate->is_string() ? gate->get<std::string>() : "";
      if (text != "delay-gate" && text != "block-screen") {
        return fail("status: \"intervention\" must be \"delay-gate\", \"block-screen\" or null");
      }
      status.intervention = text;
    }
    // A day and a half of seconds is beyond any session with its extensions.
    constexpr int kMaxSeconds = 36 * 3600;
    // Each number is clamped by itself and the two are not compared, so elapsed may exceed
    // planned.
    auto elapsed = whole(report, "elapsedSeconds", 0, kMaxSeconds);
    if (!elapsed) return fail(elapsed.error());
    auto planned = whole(report, "plannedSeconds", 0, kMaxSeconds);
    if (!planned) return fail(planned.error());
    status.elapsed_seconds = *elapsed;
    status.planned_seconds = *planned;
  }
  auto bandwidth = whole(report, "bandwidth", 0, 100);
  if (!bandwidth) return fail(bandwidth.error());
  auto streak = whole(report, "streak", 0, 1'000'000);
  if (!streak) return fail(streak.error());
  status.bandwidth = *bandwidth;
  status.streak = *streak;
  auto calibrated = report.find("calibrated");
  if (calibrated != report.end() && !calibrated->is_null()) {
    if (!calibrated->is_boolean()) return fail("status: \"calibrated\" must be a boolean");
    status.calibrated = calibrated->get<bool>();
  }
  return status;
}

Json status_json(const ProgramStatus& status) {
  Json json = Json::object();
  json["version"] = kStatusVersion;
  json["state"] = status.state;
  json["mode"] = status.mode ? Json(*status.mode) : Json(nullptr);
  json["elapsedSeconds"] = status.elapsed_seconds;
  json["plannedSeconds"] = status.planned_seconds;
  json["bandwidth"] = status.bandwidth;
  json["streak"] = status.streak;
  json["calibrated"] = status.calibrated;
  json["intervention"] = status.intervention ? Json(*status.intervention) : Json(nullptr);
  return json;
}

// 754 gives 754 / 60 = 12 and 754 % 60 = 34, so "12:34"; 5 gives "00:05", and a negative count
// gives "00:00".
std::string clock_text(int seconds) {
  if (seconds < 0) seconds = 0;
  std::string minutes = std::to_string(seconds / 60);
  std::string rest = std::to_string(seconds % 60);
  if (minutes.size() < 2) minutes = "0" + minutes;
  if (rest.size() < 2) rest = "0" + rest;
  return minutes + ":" + rest;
}

// A state that matches none of the tests, "idle" among them, falls through to the last line. The
// streak is left out while it is 0.
std::string status_line(const ProgramStatus& status) {
  const std::string& state = status.state;
  auto tail = [&status] {
    std::string text = " · bandwidth " + std::to_string(status.bandwidth);
    if (status.streak > 0) text += " · streak " + std::to_string(status.streak);
    return text;
  };
  if (state == "not-running") return "Quorvin is not running";
  if (state == "starting" || state == "loading") return "Starting";
  if (state == "not-calibrated") return "Calibrate today";
  if (state == "recovery") return "Interrupted session · resume or discard it";
  if (state == "post-session") return "Session ended" + tail();
  if (in_session(status)) {
    std::string line = status.mode.value_or("Session") + " " + clock_text(status.elapsed_seconds) + " / " +
                       clock_text(status.planned_seconds) + " · bandwidth " + std::to_string(status.bandwidth);
    if (status.state == "paused") line += " · paused";
    if (status.intervention == "delay-gate") line += " · delay gate";
    if (status.intervention == "block-screen") line += " · blocked";
    return line;
  }
  return "Idle" + tail();
}

// With an interval of 1000 ms, a change at 0 goes out, one at 300 is held, and fire() releases it
// at 1000. That counts as a sending, so a change at 1400 waits until 2000.
bool ChangePacer::changed(TimePoint now) {
  // Tested before the clock: a change that comes after due() but before fire() would otherwise go
  // out here and then a second time from fire().
  if (held_) return false;
  if (last_sent_ && now < *last_sent_ + interval_) {
    held_ = true;
    return false;
  }
  last_sent_ = now;
  return true;
}

bool ChangePacer::fire(TimePoint now) {
  // held_ is set only when last_sent_ has a value, so testing it first keeps the dereference
  // valid.
  if (!held_ || now < *last_sent_ + interval_) return false;
  held_ = false;
  last_sent_ = now;
  return true;
}

}  // namespace quorvin::shell
