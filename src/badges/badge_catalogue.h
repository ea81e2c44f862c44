#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace quorvin::badges {

enum class Rarity { Common, Uncommon, Rare, Epic, Legendary, Shame };

enum class Category { Milestone, Streak, Performance, Mode, Resilience, Social, Shame, Secret };

// The unlock rule of one badge. Kinds are listed in their declaration order.
enum class CriterionKind {
  TotalSessions,
  ModeSessions,
  DailyStreak,
  WeeklyStreak,
  MinBandwidth,
  MaxBandwidth,
  ZeroDistractions,
  DistractionCount,
  AllGatesReturned,
  NoGateReturned,
  SessionsInOneDay,
  TotalFocusMinutes,
  ExactBandwidth,
  SessionMinutes,
  ExtensionsSurvived,
  TotalShares,
  BadgesUnlocked,
  Custom,
};

struct BadgeCriteria {
  CriterionKind kind = CriterionKind::Custom;
  std::int32_t threshold = 0;  // kinds with a count or a bandwidth
  std::string mode;            // ModeSessions: "Zen", "Flow" or "Legend"
  std::string custom_id;       // Custom: the badge id its dedicated rule handles
};

struct BadgeDefinition {
  std::string id;
  std::string name;
  std::string description;
  std::string flavor_text;
  std::string icon;
  std::string share_text;
  std::vector<std::string> hashtags;
  BadgeCriteria criterion;
  bool secret = false;
  Rarity rarity = Rarity::Common;
  Category category = Category::Milestone;
};

// Parses and checks a catalogue file's text: a JSON array of complete
// entries with known kinds, rarities and categories and unique ids. The
// error names the entry and the member at fault.
tl::expected<std::vector<BadgeDefinition>, std::string> parse_catalogue(std::string_view json);

// The embedded catalogue, parsed once. A malformed embedded file is a build
// defect: this throws std::logic_error with the parser's message, so start-up
// fails loudly instead of running with a partial catalogue.
const std::vector<BadgeDefinition>& catalogue();

// Every entry in catalogue order; the caller owns the copy.
std::vector<BadgeDefinition> all_definitions();

// The entry whose id equals `id` byte for byte, or nothing.
const BadgeDefinition* find_definition(std::string_view id);

std::string_view to_string(Rarity rarity);
std::string_view to_string(Category category);
std::string_view to_string(CriterionKind kind);

}  // namespace quorvin::badges
