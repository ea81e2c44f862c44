#include "models/session_record.h"

#include "models/compact_list_reader.h"
#include "models/flat_list_reader.h"
#include "models/json_text.h"

#include <type_traits>

namespace quorvin::models {

SessionMode session_mode_from_column(std::string_view text) {
  if (text == "Legend") return SessionMode::Legend;
  if (text == "Zen") return SessionMode::Zen;
  return SessionMode::Flow;
}

VictoryLevel victory_level_from_column(std::string_view text) {
  return enum_from_text(kVictoryLevelTexts, text).value_or(VictoryLevel::Missed);
}

EndReason end_reason_from_column(std::string_view text) {
  return enum_from_text(kEndReasonTexts, text).value_or(EndReason::StoppingEarly);
}

void to_json(Json& j, SessionMode v) { j = to_text(v); }
void from_json(const Json& j, SessionMode& v) { v = enum_from_json(kSessionModeTexts, j, "SessionMode"); }
void to_json(Json& j, VictoryLevel v) { j = to_text(v); }
void from_json(const Json& j, VictoryLevel& v) { v = enum_from_json(kVictoryLevelTexts, j, "VictoryLevel"); }
void to_json(Json& j, EndReason v) { j = to_text(v); }
void from_json(const Json& j, EndReason& v) { v = enum_from_json(kEndReasonTexts, j, "EndReason"); }
void to_json(Json& j, TimelineState v) { j = to_text(v); }
void from_json(const Json& j, TimelineState& v) { v = enum_from_json(kTimelineStateTexts, j, "TimelineState"); }

void to_json(Json& j, const TimelineBlock& v) {
  j = object_of(3);
  j["start"] = v.start;
  j["end"] = v.end;
  j["state"] = to_text(v.state);
}

void from_json(const Json& j, TimelineBlock& v) {
  fields::require_object(j, "TimelineBlock");
  v.start = fields::required_int32(j, "start");
  v.end = fields::required_int32(j, "end");
  from_json(fields::required(j, "state"), v.state);
}

void to_json(Json& j, const WhitelistedApp& v) {
  j = object_of(2);
  j["appName"] = v.app_name;
  j["purpose"] = or_null(v.purpose);
}

void from_json(const Json& j, WhitelistedApp& v) {
  fields::require_object(j, "WhitelistedApp");
  v.app_name = fields::required_string(j, "appName");
  v.purpose = fields::optional_string(j, "purpose");
}

void to_json(Json& j, const WhitelistedTab& v) {
  j = object_of(3);
  j["url"] = v.url;
  j["title"] = v.title;
  j["purpose"] = or_null(v.purpose);
}

void from_json(const Json& j, WhitelistedTab& v) {
  fields::require_object(j, "WhitelistedTab");
  v.url = fields::required_string(j, "url");
  v.title = fields::required_string(j, "title");
  v.purpose = fields::optional_string(j, "purpose");
}

void to_json(Json& j, const DistractionEvent& v) {
  j = object_of(2);
  j["timestamp"] = v.timestamp;
  j["type"] = v.type;
}

void from_json(const Json& j, DistractionEvent& v) {
  fields::require_object(j, "DistractionEvent");
  v.timestamp = fields::required_int64(j, "timestamp");
  v.type = fields::required_string(j, "type");
}

void to_json(Json& j, const InterventionEvent& v) {
  j = object_of(2);
  j["timestamp"] = v.timestamp;
  j["type"] = v.type;
}

void from_json(const Json& j, InterventionEvent& v) {
  fields::require_object(j, "InterventionEvent");
  v.timestamp = fields::required_int64(j, "timestamp");
  v.type = fields::required_string(j, "type");
}

namespace {

template <class T>
std::vector<T> required_list(const Json& j, const char* key) {
  const Json& value = fields::required(j, key);
  if (!value.is_array()) {
    throw RecordError(std::string("`") + key + "`: expected an array, got " + value.type_name());
  }
  std::vector<T> out;
  out.reserve(value.size());
  for (const auto& element : value) out.push_back(element.template get<T>());
  return out;
}

}  // namespace

namespace {

// Hands a member on as an rvalue when the record itself was one, so reading
// the whole history moves its texts into the answer instead of copying them.
template <class Rec, class M>
decltype(auto) pass(M& member) {
  if constexpr (std::is_lvalue_reference_v<Rec>) {
    return static_cast<const M&>(member);
  } else {
    return std::move(member);
  }
}

template <class Rec, class List>
Json list_json_of(List& list) {
  Json out = Json::array();
  out.get_ref<Json::array_t&>().reserve(list.size());
  for (auto& element : list) out.push_back(Json(pass<Rec>(element)));
  return out;
}

template <class Rec>
void write_session(Json& j, Rec&& record) {
  auto& v = record;  // const for a copy, mutable when the record is handed over
  j = object_of(19);
  j["sessionId"] = pass<Rec>(v.session_id);
  j["startedAt"] = pass<Rec>(v.started_at);
  j["endedAt"] = v.ended_at ? Json(pass<Rec>(*v.ended_at)) : Json(nullptr);
  j["plannedDurationMinutes"] = v.planned_duration_minutes;
  j["actualDurationMinutes"] = or_null(v.actual_duration_minutes);
  j["mode"] = to_text(v.mode);
  j["intention"] = v.intention ? Json(pass<Rec>(*v.intention)) : Json(nullptr);
  j["victoryLevel"] = enum_or_null(v.victory_level);
  j["flowEfficiency"] = or_null(v.flow_efficiency);
  j["longestStreakMinutes"] = v.longest_streak_minutes;
  j["distractionAttempts"] = v.distraction_attempts;
  j["interventionsUsed"] = v.interventions_used;
  j["endReason"] = enum_or_null(v.end_reason);
  j["endSubReason"] = v.end_sub_reason ? Json(pass<Rec>(*v.end_sub_reason)) : Json(nullptr);
  j["timelineBlocks"] = list_json_of<Rec>(v.timeline_blocks);
  j["distractionEvents"] = list_json_of<Rec>(v.distraction_events);
  j["interventionEvents"] = list_json_of<Rec>(v.intervention_events);
  j["whitelistedApps"] = list_json_of<Rec>(v.whitelisted_apps);
  j["whitelistedTabs"] = list_json_of<Rec>(v.whitelisted_tabs);
}

}  // namespace

void to_json(Json& j, const SessionRecord& v) { write_session<const SessionRecord&>(j, v); }
void to_json(Json& j, SessionRecord&& v) { write_session<SessionRecord>(j, std::move(v)); }

namespace {

void append_key(std::string& out, std::string_view key) {
  append_json_string(out, key);
  out += ':';
}

void append_optional(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    append_json_string(out, *text);
  } else {
    out += "null";
  }
}

template <class T, class Write>
void append_list(std::string& out, const std::vector<T>& list, Write&& write) {
  out += '[';
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) out += ',';
    out += '{';
    write(list[i]);
    out += '}';
  }
  out += ']';
}

template <class E>
void append_enum(std::string& out, const std::optional<E>& value) {
  if (value) {
    append_json_string(out, to_text(*value));
  } else {
    out += "null";
  }
}

}  // namespace

void append_json(std::string& out, const SessionRecord& v) {
  out += '{';
  append_key(out, "sessionId");
  append_json_string(out, v.session_id);
  out += ',';
  append_key(out, "startedAt");
  append_json_string(out, v.started_at);
  out += ',';
  append_key(out, "endedAt");
  append_optional(out, v.ended_at);
  out += ',';
  append_key(out, "plannedDurationMinutes");
  append_json_number(out, std::int64_t{v.planned_duration_minutes});
  out += ',';
  append_key(out, "actualDurationMinutes");
  if (v.actual_duration_minutes) {
    append_json_number(out, std::int64_t{*v.actual_duration_minutes});
  } else {
    out += "null";
  }
  out += ',';
  append_key(out, "mode");
  append_json_string(out, to_text(v.mode));
  out += ',';
  append_key(out, "intention");
  append_optional(out, v.intention);
  out += ',';
  append_key(out, "victoryLevel");
  append_enum(out, v.victory_level);
  out += ',';
  append_key(out, "flowEfficiency");
  if (v.flow_efficiency) {
    append_json_number(out, *v.flow_efficiency);
  } else {
    out += "null";
  }
  out += ',';
  append_key(out, "longestStreakMinutes");
  append_json_number(out, std::int64_t{v.longest_streak_minutes});
  out += ',';
  append_key(out, "distractionAttempts");
  append_json_number(out, std::int64_t{v.distraction_attempts});
  out += ',';
  append_key(out, "interventionsUsed");
  append_json_number(out, std::int64_t{v.interventions_used});
  out += ',';
  append_key(out, "endReason");
  append_enum(out, v.end_reason);
  out += ',';
  append_key(out, "endSubReason");
  append_optional(out, v.end_sub_reason);
  out += ',';
  append_key(out, "timelineBlocks");
  append_list(out, v.timeline_blocks, [&](const TimelineBlock& b) {
    append_key(out, "start");
    append_json_number(out, std::int64_t{b.start});
    out += ',';
    append_key(out, "end");
    append_json_number(out, std::int64_t{b.end});
    out += ',';
    append_key(out, "state");
    append_json_string(out, to_text(b.state));
  });
  out += ',';
  const auto append_event = [&](const auto& e) {
    append_key(out, "timestamp");
    append_json_number(out, std::int64_t{e.timestamp});
    out += ',';
    append_key(out, "type");
    append_json_string(out, e.type);
  };
  append_key(out, "distractionEvents");
  append_list(out, v.distraction_events, append_event);
  out += ',';
  append_key(out, "interventionEvents");
  append_list(out, v.intervention_events, append_event);
  out += ',';
  append_key(out, "whitelistedApps");
  append_list(out, v.whitelisted_apps, [&](const WhitelistedApp& a) {
    append_key(out, "appName");
    append_json_string(out, a.app_name);
    out += ',';
    append_key(out, "purpose");
    append_optional(out, a.purpose);
  });
  out += ',';
  append_key(out, "whitelistedTabs");
  append_list(out, v.whitelisted_tabs, [&](const WhitelistedTab& t) {
    append_key(out, "url");
    append_json_string(out, t.url);
    out += ',';
    append_key(out, "title");
    append_json_string(out, t.title);
    out += ',';
    append_key(out, "purpose");
    append_optional(out, t.purpose);
  });
  out += '}';
}

void from_json(const Json& j, SessionRecord& v) {
  fields::require_object(j, "SessionRecord");
  v.session_id = fields::required_string(j, "sessionId");
  v.started_at = fields::required_string(j, "startedAt");
  v.ended_at = fields::optional_string(j, "endedAt");
  v.planned_duration_minutes = fields::required_int32(j, "plannedDurationMinutes");
  v.actual_duration_minutes = fields::optional_int32(j, "actualDurationMinutes");
  from_json(fields::required(j, "mode"), v.mode);
  v.intention = fields::optional_string(j, "intention");
  v.victory_level = optional_enum<VictoryLevel>(j, "victoryLevel");
  v.flow_efficiency = fields::optional_number(j, "flowEfficiency");
  v.longest_streak_minutes = fields::required_int32(j, "longestStreakMinutes");
  v.distraction_attempts = fields::required_int32(j, "distractionAttempts");
  v.interventions_used = fields::required_int32(j, "interventionsUsed");
  v.end_reason = optional_enum<EndReason>(j, "endReason");
  v.end_sub_reason = fields::optional_string(j, "endSubReason");
  v.timeline_blocks = required_list<TimelineBlock>(j, "timelineBlocks");
  v.distraction_events = required_list<DistractionEvent>(j, "distractionEvents");
  v.intervention_events = required_list<InterventionEvent>(j, "interventionEvents");
  v.whitelisted_apps = required_list<WhitelistedApp>(j, "whitelistedApps");
  v.whitelisted_tabs = required_list<WhitelistedTab>(j, "whitelistedTabs");
}

namespace {

struct TimelineBlockFields {
  static constexpr std::array<std::string_view, 3> kKeys{"start", "end", "state"};
  static constexpr unsigned kRequired = 0b111;
  static bool set(TimelineBlock& b, int key, const FlatScalar& v) {
    switch (key) {
      case 0: return v.to_int32(b.start);
      case 1: return v.to_int32(b.end);
      default: return v.to_enum(kTimelineStateTexts, b.state);
    }
  }
};

struct WhitelistedAppFields {
  static constexpr std::array<std::string_view, 2> kKeys{"appName", "purpose"};
  static constexpr unsigned kRequired = 0b01;
  static bool set(WhitelistedApp& a, int key, const FlatScalar& v) {
    return key == 0 ? v.to_string(a.app_name) : v.to_optional_string(a.purpose);
  }
};

struct WhitelistedTabFields {
  static constexpr std::array<std::string_view, 3> kKeys{"url", "title", "purpose"};
  static constexpr unsigned kRequired = 0b011;
  static bool set(WhitelistedTab& t, int key, const FlatScalar& v) {
    switch (key) {
      case 0: return v.to_string(t.url);
      case 1: return v.to_string(t.title);
      default: return v.to_optional_string(t.purpose);
    }
  }
};

template <class Event>
struct TimedEventFields {
  static constexpr std::array<std::string_view, 2> kKeys{"timestamp", "type"};
  static constexpr unsigned kRequired = 0b11;
  static bool set(Event& e, int key, const FlatScalar& v) {
    return key == 0 ? v.to_int64(e.timestamp) : v.to_string(e.type);
  }
};

template <class T, class Fields, class Fast>
std::vector<T> read_list(std::string_view text, Fast fast) {
  if (auto list = fast(text)) return std::move(*list);
  return FlatListReader<T, Fields>::read(text).value_or(std::vector<T>{});
}

}  // namespace

template <>
std::vector<TimelineBlock> list_from_text<TimelineBlock>(std::string_view text) {
  return read_list<TimelineBlock, TimelineBlockFields>(text, compact_timeline_blocks);
}

template <>
std::vector<WhitelistedApp> list_from_text<WhitelistedApp>(std::string_view text) {
  return read_list<WhitelistedApp, WhitelistedAppFields>(text, compact_whitelisted_apps);
}

template <>
std::vector<WhitelistedTab> list_from_text<WhitelistedTab>(std::string_view text) {
  return read_list<WhitelistedTab, WhitelistedTabFields>(text, compact_whitelisted_tabs);
}

template <>
std::vector<DistractionEvent> list_from_text<DistractionEvent>(std::string_view text) {
  return read_list<DistractionEvent, TimedEventFields<DistractionEvent>>(text, compact_distraction_events);
}

template <>
std::vector<InterventionEvent> list_from_text<InterventionEvent>(std::string_view text) {
  return read_list<InterventionEvent, TimedEventFields<InterventionEvent>>(text, compact_intervention_events);
}

}  // namespace quorvin::models
