#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/result.h"

namespace quorvin::bridge {

// No record the page or a test sends nests deeper than a handful of levels.
// The limit keeps nlohmann's recursive copies and destructors far from the
// end of the stack: a 120 KB body of nested arrays is enough to overflow it.
inline constexpr std::size_t kMaxJsonDepth = 256;

// True when no array or object in `text` is nested more than `limit` levels
// deep. Brackets inside strings (escaped quotes included) do not count. One
// pass over the text with no recursion, so any input size is safe; text that
// is not JSON at all is left for the parser to refuse.
bool json_depth_within(std::string_view text, std::size_t limit = kMaxJsonDepth);

// The one way text from outside the process (the page, a test client) becomes
// JSON: nothing when the text is not JSON or nests deeper than kMaxJsonDepth,
// which callers answer with their ordinary "not JSON" error.
std::optional<Json> parse_outside_json(std::string_view text);

// The same parse for callers that tell the user why a text was refused (an
// imported file): the parser's own message, or that the text nests too deep.
// Never throws, whatever the text holds: a number beyond a double's range
// (1e400) is refused like any other malformed text.
tl::expected<Json, std::string> parse_outside_json_explained(std::string_view text);

}  // namespace quorvin::bridge
