#include "bridge/json_depth.h"

namespace quorvin::bridge {

bool json_depth_within(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;  // the escaped character, a quote included, never ends the string
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > limit) return false;
        break;
      case ']':
      case '}':
        // A closer without an opener is malformed; the parser says so.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return true;
}

std::optional<Json> parse_outside_json(std::string_view text) {
  if (!json_depth_within(text)) return std::nullopt;
  Json parsed = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

tl::expected<Json, std::string> parse_outside_json_explained(std::string_view text) {
  if (!json_depth_within(text)) {
    return fail("it nests lists or objects more than " + std::to_string(kMaxJsonDepth) + " levels deep");
  }
  // With exceptions on, the parser says what it found where. Every kind it
  // throws is caught: an overflowing number is an out_of_range, not a
  // parse_error, and a bad_alloc on a huge text must not end the program.
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    return fail(e.what());
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

}  // namespace quorvin::bridge
