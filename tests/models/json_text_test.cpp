/*
 * Checks the functions that append JSON strings and numbers to a text buffer, by parsing what they
 * wrote and comparing values. Strings are measured against the JSON library's own dump with
 * invalid bytes replaced, numbers against the value put in, and numbers that JSON cannot express
 * against null.
 */
#include "models/json_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "bridge/result.h"

namespace quorvin::models {
namespace {

std::string written(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

// Whatever a text holds, the written string reads back as the bridges' own
// dump of it does: the same characters, bad bytes as U+FFFD.
TEST(JsonText, StringsReadBackAsTheBridgesDumpThem) {
  // The NUL case passes its length, 14, because a plain literal would end at the NUL.
  const std::string cases[] = {
      "",
      "plain ASCII",
      "quote \" backslash \\ slash /",
      "controls \b\f\n\r\t \x01\x1f and \x7f",
      std::string("a NUL \0 inside", 14),
      "Zo\xc3\xab \xe9\x9b\x86\xe4\xb8\xad \xf0\x9f\x9a\x80 \xe2\x80\xa8",
      "stray \x80 continuation",
      "truncated \xc3",
      "truncated at the end \xe9\x9b",
      "truncated inside \xe9\x9b, then text",
      "four bytes cut short \xf0\x9f\x9a!",
      "overlong \xc0\xaf and \xe0\x80\xaf",
      "encoded surrogate \xed\xa0\x80",
      "past the last code point \xf4\x90\x80\x80",
      "\xff\xfe",
  };
  for (const std::string& text : cases) {
    const std::string mine = written(text);
    const Json theirs = Json::parse(Json(text).dump(-1, ' ', false, Json::error_handler_t::replace));
    ASSERT_NO_THROW((void)Json::parse(mine)) << mine;
    // Parsed values are compared, not raw texts, so the two writers may choose different escapes
    // for the same character.
    EXPECT_EQ(Json::parse(mine), theirs) << mine;
  }
}

TEST(JsonText, NumbersReadBackExactly) {
  for (std::int64_t n : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1740800000000},
                         std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
    std::string out;
    append_json_number(out, n);
    EXPECT_EQ(Json::parse(out).get<std::int64_t>(), n) << out;
  }
  for (double d : {0.0, 61.5, 0.1 + 0.2, 1e-7, 123456789.125, 1e300, -2.5}) {
    std::string out;
    append_json_number(out, d);
    EXPECT_EQ(Json::parse(out).get<double>(), d) << out;
  }
  // JSON has no form for NaN or infinity, so null keeps the surrounding text parseable.
  for (double d : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    std::string out;
    append_json_number(out, d);
    EXPECT_EQ(out, "null");
  }
}

}  // namespace
}  // namespace quorvin::models
