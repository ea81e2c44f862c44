/*
 * Checks the badge catalogue built into the program: its order, selected rows, the fields that
 * sharing relies on, lookup by id, and how bad catalogue text is turned down. The same entries are
 * reached by several ways, as a whole list, one by one through an id, or by parsing the embedded
 * JSON again. The parser answers with either the entries or an error text, so a test settles which
 * one it holds before reading it. The tests share no state and can run in any order.
 */
#include "badges/badge_catalogue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "badges/catalogue_data.h"

namespace quorvin::badges {
namespace {

using ::testing::HasSubstr;

// The order is part of the contract: ids are compared place by place, so a badge added in the
// middle shifts the rest and needs this list, the count and the place numbers in the next test
// changed together.
TEST(BadgeCatalogueTest, HoldsTheFortyThreeBadgesInEvaluationOrder) {
  const std::vector<std::string> ids = {
      "first_blood",     "getting_started",    "double_digits",    "quarter_century", "fifty_club",
      "centurion",       "three_day_streak",   "week_warrior",     "fortnight_fighter", "monthly_master",
      "quarterly_quest", "yearly_legend",      "flow_state",       "untouchable",     "perfect_session",
      "the_wall",        "laser_focus",        "zen_initiate",     "flow_rider",      "legend_born",
      "legend_proven",   "legend_eternal",     "extension_survivor", "triple_extension", "the_fall",
      "rock_bottom",     "one_hp",             "doomscroller",     "serial_offender", "no_willpower",
      "redemption_arc",  "comeback_kid",       "phoenix",          "hour_hero",       "time_thief",
      "time_lord",       "night_owl",          "early_bird",       "marathon",        "triple_threat",
      "badge_collector", "first_share",        "influencer"};
  std::vector<BadgeDefinition> all = all_definitions();
  // This has to stop the test on failure, because the loop below indexes all[i] for 43 places and
  // would read past the end of a shorter list.
  ASSERT_EQ(all.size(), 43u);
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(all[i].id, ids[i]) << "place " << i + 1;
}

TEST(BadgeCatalogueTest, KnownRowsMatchTheirTable) {
  struct Row {
    // Counted from one, so place 12 is index 11 in the catalogue.
    std::size_t place;
    const char* id;
    const char* name;
    const char* icon;
    Rarity rarity;
    Category category;
    bool secret;
    CriterionKind kind;
    int threshold;
    const char* parameter;  // mode or custom id
  };
  // The rows sample the different criterion kinds. Kinds that need no number carry threshold 0,
  // and focus time is held in minutes, so 6000 stands for 100 hours. Being secret does not depend
  // on the category: one_hp is secret within Shame, while the_fall in the same category is not.
  const Row rows[] = {
      {1, "first_blood", "First Blood", "🩸", Rarity::Common, Category::Milestone, false, CriterionKind::TotalSessions, 1, ""},
      {7, "three_day_streak", "Trilogy", "3️⃣", Rarity::Common, Category::Streak, false, CriterionKind::DailyStreak, 3, ""},
      {12, "yearly_legend", "Yearly Legend", "👑", Rarity::Legendary, Category::Streak, false, CriterionKind::DailyStreak, 365, ""},
      {15, "perfect_session", "Perfect Session", "💎", Rarity::Epic, Category::Performance, false, CriterionKind::ExactBandwidth, 100, ""},
      {16, "the_wall", "The Wall", "🧱", Rarity::Rare, Category::Performance, false, CriterionKind::ZeroDistractions, 0, ""},
      {19, "flow_rider", "Flow Rider", "🌊", Rarity::Uncommon, Category::Mode, false, CriterionKind::ModeSessions, 10, "Flow"},
      {20, "legend_born", "Legend Born", "⚔️", Rarity::Uncommon, Category::Mode, false, CriterionKind::ModeSessions, 1, "Legend"},
      {25, "the_fall", "The Fall", "📉", Rarity::Shame, Category::Shame, false, CriterionKind::MaxBandwidth, 20, ""},
      {27, "one_hp", "One HP", "💔", Rarity::Shame, Category::Shame, true, CriterionKind::ExactBandwidth, 1, ""},
      {30, "no_willpower", "No Willpower", "🫠", Rarity::Shame, Category::Shame, false, CriterionKind::NoGateReturned, 0, ""},
      {33, "phoenix", "Phoenix", "\U0001F426\U0001F525", Rarity::Epic, Category::Resilience, true, CriterionKind::Custom, 0, "phoenix"},
      {36, "time_lord", "Time Lord", "🕰️", Rarity::Epic, Category::Milestone, false, CriterionKind::TotalFocusMinutes, 6000, ""},
      {37, "night_owl", "Night Owl", "🦉", Rarity::Uncommon, Category::Secret, true, CriterionKind::Custom, 0, "night_owl"},
      {40, "triple_threat", "Triple Threat", "🔱", Rarity::Rare, Category::Secret, true, CriterionKind::SessionsInOneDay, 3, ""},
      {41, "badge_collector", "Badge Collector", "🎖️", Rarity::Rare, Category::Secret, true, CriterionKind::BadgesUnlocked, 20, ""},
      {43, "influencer", "Influencer", "📣", Rarity::Uncommon, Category::Social, false, CriterionKind::TotalShares, 10, ""},
  };
  const std::vector<BadgeDefinition>& all = catalogue();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    // at() throws when the place lies beyond the catalogue, so a short catalogue fails the test
    // instead of reading stray memory.
    const BadgeDefinition& badge = all.at(row.place - 1);
    EXPECT_EQ(badge.id, row.id);
    EXPECT_EQ(badge.name, row.name);
    EXPECT_EQ(badge.icon, row.icon);
    EXPECT_EQ(badge.rarity, row.rarity);
    EXPECT_EQ(badge.category, row.category);
    EXPECT_EQ(badge.secret, row.secret);
    EXPECT_EQ(badge.criterion.kind, row.kind);
    EXPECT_EQ(badge.criterion.threshold, row.threshold);
    // The parameter lives in custom_id for Custom criteria and in mode for the rest. So night_owl
    // is compared through custom_id, flow_rider through mode as "Flow", and first_blood expects an
    // empty mode.
    EXPECT_EQ(badge.criterion.kind == CriterionKind::Custom ? badge.criterion.custom_id : badge.criterion.mode,
              row.parameter);
  }
  // These indexes count from zero, unlike the places above: all[12] is flow_state, all[24] is
  // the_fall and all[32] is phoenix.
  EXPECT_EQ(all[0].description, "Complete your first focus session");
  EXPECT_EQ(all[12].description, "Finish a session with bandwidth ≥ 80");
  EXPECT_EQ(all[24].flavor_text, "You fell. But you didn't quit.");
  EXPECT_EQ(all[24].share_text, "I fell hard today. Bandwidth: 📉 But I didn't quit.");
  EXPECT_EQ(all[32].hashtags, (std::vector<std::string>{"Quorvin", "Phoenix"}));
}

TEST(BadgeCatalogueTest, EveryEntryCanBeShared) {
  for (const BadgeDefinition& badge : catalogue()) {
    SCOPED_TRACE(badge.id);
    EXPECT_FALSE(badge.flavor_text.empty());
    // front() on an empty vector is undefined, so the test must end here if there are no hashtags.
    ASSERT_FALSE(badge.hashtags.empty());
    EXPECT_LE(badge.hashtags.size(), 3u);
    EXPECT_EQ(badge.hashtags.front(), "Quorvin");
    // The icon must occur in the share text byte for byte, including any variation selector. An
    // empty icon would be found in any text, but the parser refuses one.
    EXPECT_NE(badge.share_text.find(badge.icon), std::string::npos);
    // the_fall has its icon in the middle of the sentence, so it is only held to containing it;
    // the other share texts must end with theirs.
    if (badge.id != "the_fall") {
      // The sizes are unsigned. Without this check a text shorter than its icon would make the
      // subtraction wrap round, and substr would throw.
      ASSERT_GE(badge.share_text.size(), badge.icon.size());
      EXPECT_EQ(badge.share_text.substr(badge.share_text.size() - badge.icon.size()), badge.icon);
    }
  }
}

// Ids are compared without folding case or trimming spaces, and an id that is not found, the empty
// one included, gives a null pointer.
TEST(BadgeCatalogueTest, LookupIsExactAndCaseSensitive) {
  ASSERT_NE(find_definition("night_owl"), nullptr);
  EXPECT_EQ(find_definition("night_owl")->name, "Night Owl");
  EXPECT_EQ(find_definition("Night_Owl"), nullptr);
  EXPECT_EQ(find_definition("night_owl "), nullptr);
  EXPECT_EQ(find_definition(""), nullptr);
}

TEST(BadgeCatalogueTest, EmbeddedTextIsTheSharedFile) {
  // The loader reads what the build embedded; re-parsing it must give the same entries.
  auto parsed = parse_catalogue(catalogue_json());
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  EXPECT_EQ(parsed->size(), catalogue().size());
}

// Each case changes one thing about an entry known to be good, so the expected error can be traced
// to that change.
TEST(BadgeCatalogueTest, MalformedFilesAreRejectedWithTheEntryAndMember) {
  const std::string good_entry =
      R"({"id":"a","name":"A","description":"d","flavorText":"f","icon":"x","shareText":"s x",)"
      R"("hashtags":["Quorvin"],"criterion":{"kind":"TotalSessions","threshold":1},)"
      R"("secret":false,"rarity":"common","category":"milestone"})";
  // Replaces the first occurrence of a piece of the good entry and wraps the result in an array.
  // The piece must be present exactly as written: if find misses, replace throws
  // std::out_of_range. When a member is removed, the piece has to include one neighbouring comma,
  // or the JSON itself becomes invalid.
  auto with = [&](const std::string& from, const std::string& to) {
    std::string text = good_entry;
    text.replace(text.find(from), from.size(), to);
    return "[" + text + "]";
  };
  // The control case: if the unchanged entry were refused, the rejections below would prove
  // nothing.
  ASSERT_TRUE(parse_catalogue("[" + good_entry + "]").has_value());

  struct Case {
    std::string text;
    const char* error;
  };
  // Entries are counted from one in the errors, so the stray 3 after a good entry is entry 2. The
  // threshold 4294967297 is 2^32 + 1, which would turn into a valid 1 if it were merely cut to 32
  // bits. Rarity names are matched with their case, hence the refusal of "Common".
  const Case cases[] = {
      {"[" + good_entry, "not valid JSON"},
      {"{}", "must be a JSON array"},
      {"[" + good_entry + ",3]", "entry 2: not an object"},
      {with(R"("name":"A",)", ""), "entry 1 (a): missing \"name\""},
      {with(R"("icon":"x")", R"("icon":"")"), "\"icon\" must not be empty"},
      {with(R"("rarity":"common")", R"("rarity":"Common")"), "unknown rarity \"Common\""},
      {with(R"("category":"milestone")", R"("category":"misc")"), "unknown category \"misc\""},
      {with(R"("kind":"TotalSessions")", R"("kind":"TotalSession")"), "unknown criterion kind \"TotalSession\""},
      {with(R"("threshold":1)", R"("threshold":"1")"), "\"threshold\" must be an integer"},
      {with(R"("threshold":1)", R"("threshold":4294967297)"), "outside the 32-bit range"},
      {with(R"(,"threshold":1)", ""), "missing \"threshold\""},
      {with(R"("secret":false)", R"("secret":"no")"), "\"secret\" must be a boolean"},
      {with(R"(["Quorvin"])", R"([])"), "\"hashtags\" must be a non-empty array"},
      {"[" + good_entry + "," + good_entry + "]", "entry 2: duplicate id \"a\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_catalogue(c.text);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_THAT(parsed.error(), HasSubstr(c.error));
  }
}

}  // namespace
}  // namespace quorvin::badges
