#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/result.h"
#include "models/json_fields.h"

namespace quorvin::models {

enum class SessionMode { Zen, Flow, Legend };
enum class VictoryLevel { Minimum, Good, Legend, Missed };
enum class EndReason { MissionComplete, StoppingEarly, PulledAway };
enum class TimelineState { Flow, Working, Distracted, Reset };

inline constexpr std::array<EnumText<SessionMode>, 3> kSessionModeTexts{{
    {SessionMode::Zen, "Zen"}, {SessionMode::Flow, "Flow"}, {SessionMode::Legend, "Legend"}}};
inline constexpr std::array<EnumText<VictoryLevel>, 4> kVictoryLevelTexts{{{VictoryLevel::Minimum, "Minimum"},
                                                                            {VictoryLevel::Good, "Good"},
                                                                            {VictoryLevel::Legend, "Legend"},
                                                                            {VictoryLevel::Missed, "Missed"}}};
inline constexpr std::array<EnumText<EndReason>, 3> kEndReasonTexts{{{EndReason::MissionComplete, "mission_complete"},
                                                                      {EndReason::StoppingEarly, "stopping_early"},
                                                                      {EndReason::PulledAway, "pulled_away"}}};
inline constexpr std::array<EnumText<TimelineState>, 4> kTimelineStateTexts{{{TimelineState::Flow, "flow"},
                                                                               {TimelineState::Working, "working"},
                                                                               {TimelineState::Distracted, "distracted"},
                                                                               {TimelineState::Reset, "reset"}}};

inline std::string_view to_text(SessionMode v) { return enum_text(kSessionModeTexts, v); }
inline std::string_view to_text(VictoryLevel v) { return enum_text(kVictoryLevelTexts, v); }
inline std::string_view to_text(EndReason v) { return enum_text(kEndReasonTexts, v); }
inline std::string_view to_text(TimelineState v) { return enum_text(kTimelineStateTexts, v); }

// Tolerant readings of stored texts: a text the program did not write (an
// older spelling, a hand edit) falls back to the type's default instead of
// making the whole record unreadable.
SessionMode session_mode_from_column(std::string_view text);      // default Flow
VictoryLevel victory_level_from_column(std::string_view text);    // default Missed
EndReason end_reason_from_column(std::string_view text);          // default stopping_early

void to_json(Json& j, SessionMode v);
void from_json(const Json& j, SessionMode& v);
void to_json(Json& j, VictoryLevel v);
void from_json(const Json& j, VictoryLevel& v);
void to_json(Json& j, EndReason v);
void from_json(const Json& j, EndReason& v);
void to_json(Json& j, TimelineState v);
void from_json(const Json& j, TimelineState& v);

struct TimelineBlock {
  std::int32_t start = 0;
  std::int32_t end = 0;
  TimelineState state = TimelineState::Working;
  bool operator==(const TimelineBlock&) const = default;
};

struct WhitelistedApp {
  std::string app_name;
  std::optional<std::string> purpose;
  bool operator==(const WhitelistedApp&) const = default;
};

struct WhitelistedTab {
  std::string url;
  std::string title;
  std::optional<std::string> purpose;
  bool operator==(const WhitelistedTab&) const = default;
};

// A distraction or an intervention: when it happened (milliseconds since the
// session start) and what kind it was.
struct DistractionEvent {
  std::int64_t timestamp = 0;
  std::string type;
  bool operator==(const DistractionEvent&) const = default;
};

struct InterventionEvent {
  std::int64_t timestamp = 0;
  std::string type;
  bool operator==(const InterventionEvent&) const = default;
};

struct SessionRecord {
  std::string session_id;
  std::string started_at;
  std::optional<std::string> ended_at;
  std::int32_t planned_duration_minutes = 0;
  std::optional<std::int32_t> actual_duration_minutes;
  SessionMode mode = SessionMode::Flow;
  std::optional<std::string> intention;
  std::optional<VictoryLevel> victory_level;
  std::optional<double> flow_efficiency;
  std::int32_t longest_streak_minutes = 0;
  std::int32_t distraction_attempts = 0;
  std::int32_t interventions_used = 0;
  std::optional<EndReason> end_reason;
  std::optional<std::string> end_sub_reason;
  std::vector<TimelineBlock> timeline_blocks;
  std::vector<DistractionEvent> distraction_events;
  std::vector<InterventionEvent> intervention_events;
  std::vector<WhitelistedApp> whitelisted_apps;
  std::vector<WhitelistedTab> whitelisted_tabs;
  bool operator==(const SessionRecord&) const = default;
};

void to_json(Json& j, const TimelineBlock& v);
void from_json(const Json& j, TimelineBlock& v);
void to_json(Json& j, const WhitelistedApp& v);
void from_json(const Json& j, WhitelistedApp& v);
void to_json(Json& j, const WhitelistedTab& v);
void from_json(const Json& j, WhitelistedTab& v);
void to_json(Json& j, const DistractionEvent& v);
void from_json(const Json& j, DistractionEvent& v);
void to_json(Json& j, const InterventionEvent& v);
void from_json(const Json& j, InterventionEvent& v);
void to_json(Json& j, const SessionRecord& v);
// The same record as JSON text appended to `out`: the document to_json builds,
// written without building it (see json_text.h).
void append_json(std::string& out, const SessionRecord& v);
void to_json(Json& j, SessionRecord&& v);
void from_json(const Json& j, SessionRecord& v);

// Compact JSON text of a list column, and its tolerant reading: text that is
// not the expected list reads as an empty list.
template <class T>
std::string list_to_text(const std::vector<T>& list) {
  Json j = Json::array();
  j.get_ref<Json::array_t&>().reserve(list.size());
  for (const auto& element : list) j.push_back(element);
  return j.dump();
}

// Defined for the five list element types of a session.
template <class T>
std::vector<T> list_from_text(std::string_view text);

}  // namespace quorvin::models
