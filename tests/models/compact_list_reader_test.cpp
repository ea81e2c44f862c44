/*
 * Checks the fast list readers for tabs, events, blocks and apps against the ordinary JSON route.
 * Most texts go through expect_agrees, which asks the fast reader first, checks whether it took
 * the text, and then compares any list it returned with the one built from a parsed tree. A text
 * marked false is not necessarily bad JSON: the fast reader may decline it and leave it to the
 * slower route. The last test feeds in the writer's own output.
 */
#include "models/compact_list_reader.h"

#include <gtest/gtest.h>

namespace quorvin::models {
namespace {

// The general meaning of a list text, read through a JSON tree.
template <class T>
std::optional<std::vector<T>> general(std::string_view text) {
  // Parsing, element conversion and enumeration lookup can all throw, so one handler turns each of
  // these failures into nullopt.
  try {
    Json parsed = Json::parse(text);
    // Checked before conversion so that an object or a scalar counts as no list.
    if (!parsed.is_array()) return std::nullopt;
    return parsed.get<std::vector<T>>();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The fast path may decline a text, but what it accepts it must read exactly
// as the general reader does.
template <class T>
void expect_agrees(std::optional<std::vector<T>> (*fast)(std::string_view), std::string_view text, bool taken) {
  auto quick = fast(text);
  // Pinning the decision matters as much as the value: a reader that declined everything would
  // otherwise pass the comparison below.
  EXPECT_EQ(quick.has_value(), taken) << text;
  if (quick) {
    auto slow = general<T>(text);
    // An assertion, because the next line dereferences slow; it also fails when the fast reader
    // accepts a text the general one rejects.
    ASSERT_TRUE(slow.has_value()) << text;
    EXPECT_EQ(*quick, *slow) << text;
  }
}

TEST(CompactListReader, TakesOnlyTheCompactFormAndAgreesWithTheGeneralReader) {
  struct Case {
    std::string text;
    bool taken;
  };
  // Escapes, surrogate pairs and raw UTF-8 may be taken, but the key order is fixed and a null
  // purpose has to be written out. Unpaired surrogates, malformed UTF-8 and raw control characters
  // are declined wherever they sit inside a string.
  const Case tabs[] = {
      {R"([])", true},
      {R"([{"url":"a","title":"","purpose":null}])", true},
      {R"([{"url":"a\"b\\c\/d\b\f\n\r\t","title":"\u00e9\ud83d\ude80\u0000","purpose":"p"}])", true},
      {"[{\"url\":\"Zoë 集中 🚀\",\"title\":\"t\",\"purpose\":null}]", true},
      {R"([{"url":"a","title":"t","purpose":null},{"url":"b","title":"u","purpose":"x"}])", true},
      {R"([{"title":"t","url":"a","purpose":null}])", false},  // other key order
      {R"([ {"url":"a","title":"t","purpose":null}])", false},  // whitespace
      {R"([{"url":"a","title":"t"}])", false},                  // nullable key left out
      {R"([{"url":"a","title":"t","purpose":null}]x)", false},
      {R"([{"url":"a","title":"t","purpose":null},])", false},
      {R"([{"url":"\ud83d","title":"t","purpose":null}])", false},  // lone surrogate
      {R"([{"url":"\ude80","title":"t","purpose":null}])", false},
      {R"([{"url":"\x","title":"t","purpose":null}])", false},
      {"[{\"url\":\"\xC3\",\"title\":\"t\",\"purpose\":null}]", false},          // truncated UTF-8
      {"[{\"url\":\"\xC0\xAF\",\"title\":\"t\",\"purpose\":null}]", false},      // overlong
      {"[{\"url\":\"\xED\xA0\x80\",\"title\":\"t\",\"purpose\":null}]", false},  // encoded surrogate
      {"[{\"url\":\"\xF4\x90\x80\x80\",\"title\":\"t\",\"purpose\":null}]", false},
      {"[{\"url\":\"a\tb\",\"title\":\"t\",\"purpose\":null}]", false},  // raw control character
  };
  for (const auto& c : tabs) expect_agrees<WhitelistedTab>(compact_whitelisted_tabs, c.text, c.taken);

  // The timestamps cover the ends of the signed 64-bit range: 9223372036854775807 is taken, one
  // more is declined. Fractions, exponents and leading zeros are declined too, while -0 is taken
  // and must equal the tree's value.
  const Case events[] = {
      {R"([{"timestamp":0,"type":"x"}])", true},
      {R"([{"timestamp":-9223372036854775808,"type":"x"}])", true},
      {R"([{"timestamp":9223372036854775807,"type":"x"}])", true},
      {R"([{"timestamp":9223372036854775808,"type":"x"}])", false},
      {R"([{"timestamp":-0,"type":"x"}])", true},
      {R"([{"timestamp":01,"type":"x"}])", false},
      {R"([{"timestamp":1.0,"type":"x"}])", false},
      {R"([{"timestamp":1e3,"type":"x"}])", false},
      {R"([{"timestamp":-,"type":"x"}])", false},
      {R"([{"timestamp":"1","type":"x"}])", false},
  };
  for (const auto& c : events) expect_agrees<DistractionEvent>(compact_distraction_events, c.text, c.taken);

  const Case blocks[] = {
      {R"([{"start":0,"end":5,"state":"flow"},{"start":5,"end":9,"state":"reset"}])", true},
      {R"([{"start":2147483648,"end":5,"state":"flow"}])", false},
      {R"([{"start":0,"end":5,"state":"Flow"}])", false},
      {R"([{"start":0,"end":5,"state":"fl\u006fw"}])", true},
  };
  for (const auto& c : blocks) expect_agrees<TimelineBlock>(compact_timeline_blocks, c.text, c.taken);
}

TEST(CompactListReader, ReadsWhatTheWriterWrites) {
  // The second name holds quotes, a backslash, a newline and a non-ASCII letter, so it passes only
  // if writer and fast reader agree on escaping.
  const std::vector<WhitelistedApp> apps{{"Visual Studio Code", "code"}, {"Ärger \"x\" \\ \n", std::nullopt}};
  auto read = compact_whitelisted_apps(list_to_text(apps));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, apps);
}

}  // namespace
}  // namespace quorvin::models
