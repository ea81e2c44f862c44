/*
 * Checks how session records are read from JSON and from stored column texts, two routes that
 * treat bad input differently. Converting a JSON value throws RecordError for a wrong number or an
 * unknown enumeration text. The column readers do not report an error: an unknown text becomes a
 * default, and a list text with any unacceptable element becomes an empty list.
 */
#include "models/session_record.h"

#include <gtest/gtest.h>

namespace quorvin::models {
namespace {

TEST(SessionRecordJson, IntegersMustBeWholeAndInRange) {
  struct Case {
    Json value;
    bool accepted;
  };
  // The bounds are those of a signed 32-bit integer: 2147483647 passes and 2147483648 does not.
  // 2.0 is refused although its value is whole, because the number's JSON type counts; true and
  // "3" are not converted either.
  const Case cases[] = {
      {0, true},         {-5, true},          {2147483647LL, true}, {2147483648LL, false}, {-2147483649LL, false},
      {2.0, false},      {2.5, false},        {true, false},        {"3", false},          {nullptr, false},
  };
  for (const auto& c : cases) {
    Json block = {{"start", c.value}, {"end", 1}, {"state", "flow"}};
    if (c.accepted) {
      EXPECT_EQ(block.get<TimelineBlock>().start, c.value.get<std::int64_t>()) << c.value.dump();
    } else {
      EXPECT_THROW(block.get<TimelineBlock>(), RecordError) << c.value.dump();
    }
  }
}

// Matching is case-sensitive, so legend fails beside Legend, and the message lists the accepted
// texts in table order.
TEST(SessionRecordJson, EnumerationErrorNamesTheTextAndTheTable) {
  try {
    Json("legend").get<SessionMode>();
    FAIL() << "accepted";
  } catch (const RecordError& e) {
    EXPECT_STREQ(e.what(), "unknown SessionMode \"legend\"; expected one of \"Zen\", \"Flow\", \"Legend\"");
  }
}

// Walks the tables themselves, so an entry added later is covered without touching this test.
TEST(SessionRecordJson, EveryTextOfEveryTableRoundTrips) {
  for (const auto& e : kSessionModeTexts) EXPECT_EQ(Json(e.text).get<SessionMode>(), e.value);
  for (const auto& e : kVictoryLevelTexts) EXPECT_EQ(Json(e.text).get<VictoryLevel>(), e.value);
  for (const auto& e : kEndReasonTexts) EXPECT_EQ(Json(e.text).get<EndReason>(), e.value);
  for (const auto& e : kTimelineStateTexts) EXPECT_EQ(Json(e.text).get<TimelineState>(), e.value);
}

TEST(SessionRecordColumns, UnknownTextsFallBackToTheirDefaults) {
  // The same text that throws when read from JSON gives Flow here.
  EXPECT_EQ(session_mode_from_column("legend"), SessionMode::Flow);
  EXPECT_EQ(session_mode_from_column("Zen"), SessionMode::Zen);
  EXPECT_EQ(victory_level_from_column("good"), VictoryLevel::Missed);
  EXPECT_EQ(victory_level_from_column("Minimum"), VictoryLevel::Minimum);
  EXPECT_EQ(end_reason_from_column(""), EndReason::StoppingEarly);
  EXPECT_EQ(end_reason_from_column("pulled_away"), EndReason::PulledAway);
}

TEST(SessionRecordColumns, ListTextThatIsNotTheExpectedListReadsEmpty) {
  EXPECT_TRUE(list_from_text<TimelineBlock>("").empty());
  EXPECT_TRUE(list_from_text<TimelineBlock>("{}").empty());
  // One unknown state, or in the next text one stray number after a good block, empties the whole
  // list; good elements are not kept.
  EXPECT_TRUE(list_from_text<TimelineBlock>(R"([{"start":0,"end":1,"state":"nap"}])").empty());
  EXPECT_TRUE(list_from_text<TimelineBlock>(R"([{"start":0,"end":1,"state":"flow"},3])").empty());
  // Key order is free and the unknown key x is ignored, so start is still 4 and end 9.
  auto blocks = list_from_text<TimelineBlock>(R"([{"state":"reset","end":9,"start":4,"x":1}])");
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0], (TimelineBlock{4, 9, TimelineState::Reset}));
}

TEST(SessionRecordColumns, StoredListShapesReadOrEmptyAsAWhole) {
  struct Case {
    const char* text;
    std::size_t tabs;  // 0: the list reads empty
  };
  const Case cases[] = {
      {R"([])", 0},
      {R"([{"url":"a","title":"","purpose":null}])", 1},
      {R"([{"title":"t","url":"a"}])", 1},                                  // any order, nullable left out
      {R"([{"url":"a","title":"t","extra":{"deep":[1,[2,{"x":null}]]}}])", 1},  // unknown nested value skipped
      {R"([{"url":"a","title":"t"},{"url":"b","title":"u","purpose":"p"}])", 2},
      {R"([{"url":"a"}])", 0},                                              // required title missing
      {R"([{"url":"a","title":null}])", 0},
      {R"([{"url":["a"],"title":"t"}])", 0},                                // nested value under a known key
      {R"([{"url":"a","title":"t","purpose":5}])", 0},
      {R"([{"url":"a","title":"t"}, "b"])", 0},
      {R"([[{"url":"a","title":"t"}]])", 0},
      {R"({"url":"a","title":"t"})", 0},
      {R"([{"url":"a","title":"t"}] trailing)", 0},
      {R"([{"url":"a","title":"t"})", 0},
      {R"("[]")", 0},
      {"", 0},
  };
  // Only the size is compared, so a valid empty list and a rejected text look alike: both give 0.
  for (const auto& c : cases) {
    EXPECT_EQ(list_from_text<WhitelistedTab>(c.text).size(), c.tabs) << c.text;
  }
}

TEST(SessionRecordColumns, EscapedTextsReadBackExactly) {
  // The second field is an empty string, not nullopt, so the round trip also has to keep those two
  // apart.
  const WhitelistedApp app{"Zoë \"Code\" \\ 集中 🚀\n\t\u0001", std::string("")};
  auto apps = list_from_text<WhitelistedApp>(list_to_text(std::vector<WhitelistedApp>{app}));
  ASSERT_EQ(apps.size(), 1u);
  EXPECT_EQ(apps[0], app);
  // 9007199254740993 is 2^53 + 1, which a double cannot hold; a reader going through floating
  // point would return 9007199254740992.
  auto events = list_from_text<DistractionEvent>(R"([{"type":"\u00e9\ud83d\ude80","timestamp":9007199254740993}])");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, "é🚀");
  EXPECT_EQ(events[0].timestamp, 9007199254740993LL);
}

}  // namespace
}  // namespace quorvin::models
