#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "models/session_record.h"

namespace quorvin::models {

// The fast path for reading list columns: the exact compact form this
// program writes (no spaces, keys in record order, integers as integers).
// Anything else answers nullopt and is left to the general reader, so both
// paths always agree on what a text means; the fast one only skips building
// parser events for text it can take apart directly.
std::optional<std::vector<TimelineBlock>> compact_timeline_blocks(std::string_view text);
std::optional<std::vector<WhitelistedApp>> compact_whitelisted_apps(std::string_view text);
std::optional<std::vector<WhitelistedTab>> compact_whitelisted_tabs(std::string_view text);
std::optional<std::vector<DistractionEvent>> compact_distraction_events(std::string_view text);
std::optional<std::vector<InterventionEvent>> compact_intervention_events(std::string_view text);

}  // namespace quorvin::models
