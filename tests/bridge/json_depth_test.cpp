/*
 * Checks the guards on JSON that comes from outside: a scan that measures nesting in the raw text,
 * and a parse that refuses text which is too deep, malformed or not UTF-8. The scan looks only at
 * brackets outside strings and does not judge whether the text is valid JSON.
 */
#include "bridge/json_depth.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvin::bridge {
namespace {

// Depth 2 with "1" inside gives [[1]].
std::string nested_arrays(std::size_t depth, const std::string& inside = "") {
  return std::string(depth, '[') + inside + std::string(depth, ']');
}

struct DepthCase {
  const char* label;
  std::string text;
  bool accepted;
};

TEST(JsonDepth, RefusesOnlyWhatNestsPastTheLimit) {
  // As JSON this is a string holding an escaped quote and then too many brackets. A scan that took
  // the escaped quote for the end would count those brackets and refuse the text.
  const std::string quote_then_brackets = "\"\\\"" + std::string(kMaxJsonDepth + 1, '[') + "\"";
  const DepthCase cases[] = {
      {"a flat record", R"({"cmd": "save_session", "args": {"id": "a", "tags": ["x", "y"]}})", true},
      {"a scalar", "42", true},
      {"empty text", "", true},
      {"arrays exactly at the limit", nested_arrays(kMaxJsonDepth), true},
      {"arrays one past the limit", nested_arrays(kMaxJsonDepth + 1), false},
      {"objects one past the limit",
       [] {
         std::string text;
         // The loop includes the limit itself, so it opens one object more than is allowed.
         for (std::size_t i = 0; i <= kMaxJsonDepth; ++i) text += "{\"k\":";
         text += "1";
         return text + std::string(kMaxJsonDepth + 1, '}');
       }(),
       false},
      {"depth that returns and climbs again stays within",
       nested_arrays(kMaxJsonDepth) + "," + nested_arrays(kMaxJsonDepth), true},
      {"brackets inside a string", "{\"a\": \"" + std::string(1000, '[') + std::string(1000, '{') + "\"}", true},
      {"an escaped quote does not end the string", "[" + quote_then_brackets + "]", true},
      {"an escaped backslash does end it",
       "[\"\\\\\", " + nested_arrays(kMaxJsonDepth) + "]", false},
      {"unclosed openers are counted", std::string(kMaxJsonDepth + 1, '['), false},
  };
  for (const DepthCase& c : cases) {
    EXPECT_EQ(json_depth_within(c.text), c.accepted) << c.label;
  }
}

TEST(JsonDepth, ParsesOrdinaryRecordsUnchanged) {
  auto parsed = parse_outside_json(R"({"cmd": "get_badges", "args": {"limit": 3, "names": ["a]", "{b"]}})");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ((*parsed)["cmd"], "get_badges");
  EXPECT_EQ((*parsed)["args"]["names"][1], "{b");

  // The limit itself is still usable: the parse accepts that depth too, not just the scan.
  auto at_limit = parse_outside_json(nested_arrays(kMaxJsonDepth, "1"));
  ASSERT_TRUE(at_limit.has_value());
  EXPECT_TRUE(at_limit->is_array());
}

TEST(JsonDepth, RefusesMalformedText) {
  EXPECT_FALSE(parse_outside_json("{\"a\": ").has_value());
  EXPECT_FALSE(parse_outside_json("not json").has_value());
}

// Text that is not UTF-8 is refused whole rather than stored and later
// answered as something else; well-formed text of any script passes.
TEST(JsonDepth, RefusesStringsThatAreNotUtf8) {
  struct Case {
    const char* label;
    std::string body;
    bool accepted;
  };
  const Case cases[] = {
      {"a stray continuation byte", "{\"text\": \"bad \x80 byte\"}", false},
      {"a byte never in UTF-8", "{\"text\": \"\xff\"}", false},
      {"a truncated sequence", "{\"text\": \"caf\xc3\"}", false},
      {"an overlong slash", "{\"text\": \"\xc0\xaf\"}", false},
      {"an encoded surrogate", "{\"text\": \"\xed\xa0\x80\"}", false},
      {"a lone surrogate escape", R"({"text": "\ud800"})", false},
      {"a reversed surrogate pair", R"({"text": "\udc00\ud800"})", false},
      {"a surrogate pair", R"({"text": "\ud83d\ude80"})", true},
      {"multilingual text", "{\"text\": \"Zo\xc3\xab \xe9\x9b\x86\xe4\xb8\xad \xf0\x9f\x9a\x80\"}", true},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_outside_json(c.body).has_value(), c.accepted) << c.label;
}

TEST(JsonDepth, ParsesAMegabyteStringWhole) {
  const std::string text(1024 * 1024, 'q');
  auto parsed = parse_outside_json("{\"text\": \"" + text + "\"}");
  ASSERT_TRUE(parsed.has_value());
  // get_ref looks at the stored string without copying the megabyte.
  EXPECT_EQ((*parsed)["text"].get_ref<const std::string&>().size(), text.size());
}

// The body that used to overflow the stack: the deep value is copied
// recursively when the next key arrives.
TEST(JsonDepth, RefusesADeepArrayInsideAnObjectWithoutCrashing) {
  const std::string body = "{\"a\": " + nested_arrays(60000) + ", \"b\": 1}";
  EXPECT_FALSE(json_depth_within(body));
  EXPECT_FALSE(parse_outside_json(body).has_value());
}

}  // namespace
}  // namespace quorvin::bridge
