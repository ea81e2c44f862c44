/*
 * Turns the JSON text of the badge catalogue into checked BadgeDefinition values and answers
 * lookups over them. parse_catalogue walks the array while parse_entry and parse_criterion pull
 * members out through small typed readers; the first fault is thrown as Malformed and becomes the
 * returned error, so a caller gets a full list or none. catalogue() runs this once over the
 * embedded text and keeps the result, which the lookups then read. The name tables serve both
 * parsing and to_string, so the two directions share one spelling.
 */
#include "badges/badge_catalogue.h"

#include <array>
#include <limits>
#include <set>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "badges/catalogue_data.h"

namespace quorvin::badges {

namespace {

using nlohmann::json;

// An enumerator without a row here is refused by the parser as unknown and printed as an empty
// name. The array size is written out, so it has to grow with each new row.
constexpr std::array<std::pair<Rarity, std::string_view>, 6> kRarities{{
    {Rarity::Common, "common"},
    {Rarity::Uncommon, "uncommon"},
    {Rarity::Rare, "rare"},
    {Rarity::Epic, "epic"},
    {Rarity::Legendary, "legendary"},
    {Rarity::Shame, "shame"},
}};

// "shame" is also a rarity; the two don't clash because each JSON member is looked up in its own
// table.
constexpr std::array<std::pair<Category, std::string_view>, 8> kCategories{{
    {Category::Milestone, "milestone"},
    {Category::Streak, "streak"},
    {Category::Performance, "performance"},
    {Category::Mode, "mode"},
    {Category::Resilience, "resilience"},
    {Category::Social, "social"},
    {Category::Shame, "shame"},
    {Category::Secret, "secret"},
}};

// What each kind carries besides its name.
enum class Params { None, Threshold, ModeAndThreshold, BadgeId };

// One row ties a kind to its JSON name and to the members that parse_criterion must then demand.
struct KindInfo {
  CriterionKind kind;
  std::string_view name;
  Params params;
};

// Names are matched exactly, case included. The last column decides what is required: ModeSessions
// needs both "mode" and "threshold", ZeroDistractions needs neither.
constexpr std::array<KindInfo, 18> kKinds{{
    {CriterionKind::TotalSessions, "TotalSessions", Params::Threshold},
    {CriterionKind::ModeSessions, "ModeSessions", Params::ModeAndThreshold},
    {CriterionKind::DailyStreak, "DailyStreak", Params::Threshold},
    {CriterionKind::WeeklyStreak, "WeeklyStreak", Params::Threshold},
    {CriterionKind::MinBandwidth, "MinBandwidth", Params::Threshold},
    {CriterionKind::MaxBandwidth, "MaxBandwidth", Params::Threshold},
    {CriterionKind::ZeroDistractions, "ZeroDistractions", Params::None},
    {CriterionKind::DistractionCount, "DistractionCount", Params::Threshold},
    {CriterionKind::AllGatesReturned, "AllGatesReturned", Params::None},
    {CriterionKind::NoGateReturned, "NoGateReturned", Params::None},
    {CriterionKind::SessionsInOneDay, "SessionsInOneDay", Params::Threshold},
    {CriterionKind::TotalFocusMinutes, "TotalFocusMinutes", Params::Threshold},
    {CriterionKind::ExactBandwidth, "ExactBandwidth", Params::Threshold},
    {CriterionKind::SessionMinutes, "SessionMinutes", Params::Threshold},
    {CriterionKind::ExtensionsSurvived, "ExtensionsSurvived", Params::Threshold},
    {CriterionKind::TotalShares, "TotalShares", Params::Threshold},
    {CriterionKind::BadgesUnlocked, "BadgesUnlocked", Params::Threshold},
    {CriterionKind::Custom, "Custom", Params::BadgeId},
}};

// Thrown inside the parser only; parse_catalogue turns it into its error.
struct Malformed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The reference points into the parsed document, so it must not outlive it. A member set to null
// counts as present and fails later, at the caller's type check.
const json& member(const json& object, const std::string& key, const std::string& where) {
  auto it = object.find(key);
  if (it == object.end()) throw Malformed(where + ": missing \"" + key + "\"");
  return *it;
}

// An empty string is refused just like a missing member, so text fields of a parsed entry always
// hold something.
std::string text(const json& object, const std::string& key, const std::string& where) {
  const json& value = member(object, key, where);
  if (!value.is_string()) throw Malformed(where + ": \"" + key + "\" must be a string");
  std::string out = value.get<std::string>();
  if (out.empty()) throw Malformed(where + ": \"" + key + "\" must not be empty");
  return out;
}

std::int32_t int32(const json& object, const std::string& key, const std::string& where) {
  const json& value = member(object, key, where);
  // True for signed and unsigned integers alike, but not for 5.0, which the library stores as a
  // float.
  if (!value.is_number_integer()) throw Malformed(where + ": \"" + key + "\" must be an integer");
  // The library keeps non-negative integers as unsigned, so each value is compared in its own
  // type. Read as signed first, 18446744073709551615 would turn into -1 and pass; here it is
  // refused, as is 2147483648, while 2147483647 is accepted.
  if (value.is_number_unsigned() ? value.get<std::uint64_t>() > std::numeric_limits<std::int32_t>::max()
                                 : (value.get<std::int64_t>() < std::numeric_limits<std::int32_t>::min() ||
                                    value.get<std::int64_t>() > std::numeric_limits<std::int32_t>::max())) {
    throw Malformed(where + ": \"" + key + "\" is outside the 32-bit range");
  }
  return static_cast<std::int32_t>(value.get<std::int64_t>());
}

// The key serves twice, as the member to read and as the word in the error, as in: unknown rarity
// "gold".
template <class Enum, std::size_t N>
Enum enumeration(const std::array<std::pair<Enum, std::string_view>, N>& table, const json& object,
                 const std::string& key, const std::string& where) {
  std::string value = text(object, key, where);
  for (const auto& [e, name] : table) {
    if (name == value) return e;
  }
  throw Malformed(where + ": unknown " + key + " \"" + value + "\"");
}

// Finds the row for the kind, then reads just the members that row calls for. Other members are
// ignored and their fields keep their defaults, so a "threshold" beside ZeroDistractions leaves
// out.threshold at 0.
BadgeCriteria parse_criterion(const json& object, const std::string& where) {
  if (!object.is_object()) throw Malformed(where + ": \"criterion\" must be an object");
  std::string kind = text(object, "kind", where + " criterion");
  for (const KindInfo& info : kKinds) {
    if (info.name != kind) continue;
    BadgeCriteria out;
    out.kind = info.kind;
    switch (info.params) {
      case Params::None: break;
      case Params::Threshold: out.threshold = int32(object, "threshold", where + " criterion"); break;
      case Params::ModeAndThreshold:
        out.mode = text(object, "mode", where + " criterion");
        out.threshold = int32(object, "threshold", where + " criterion");
        break;
      case Params::BadgeId: out.custom_id = text(object, "badgeId", where + " criterion"); break;
    }
    return out;
  }
  throw Malformed(where + ": unknown criterion kind \"" + kind + "\"");
}

// The index counts from zero but messages count from one. The id is read first so that later
// messages can carry it: index 2 with id "x" and no icon gives: entry 3 (x): missing "icon".
BadgeDefinition parse_entry(const json& entry, std::size_t index) {
  std::string where = "entry " + std::to_string(index + 1);
  if (!entry.is_object()) throw Malformed(where + ": not an object");
  BadgeDefinition out;
  out.id = text(entry, "id", where);
  where += " (" + out.id + ")";
  out.name = text(entry, "name", where);
  out.description = text(entry, "description", where);
  out.flavor_text = text(entry, "flavorText", where);
  out.icon = text(entry, "icon", where);
  out.share_text = text(entry, "shareText", where);
  const json& tags = member(entry, "hashtags", where);
  if (!tags.is_array() || tags.empty()) throw Malformed(where + ": \"hashtags\" must be a non-empty array");
  for (const json& tag : tags) {
    if (!tag.is_string()) throw Malformed(where + ": every hashtag must be a string");
    out.hashtags.push_back(tag.get<std::string>());
  }
  out.criterion = parse_criterion(member(entry, "criterion", where), where);
  const json& secret = member(entry, "secret", where);
  if (!secret.is_boolean()) throw Malformed(where + ": \"secret\" must be a boolean");
  out.secret = secret.get<bool>();
  out.rarity = enumeration(kRarities, entry, "rarity", where);
  out.category = enumeration(kCategories, entry, "category", where);
  return out;
}

}  // namespace

// An empty array is valid and gives an empty list. Entries keep their order in the file, which the
// evaluator relies on when it walks them.
tl::expected<std::vector<BadgeDefinition>, std::string> parse_catalogue(std::string_view text) {
  // With exceptions off, a syntax error comes back as a discarded value, which has to be tested
  // before anything else is done with it.
  json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return tl::unexpected<std::string>("not valid JSON");
  if (!parsed.is_array()) return tl::unexpected<std::string>("the catalogue must be a JSON array");
  std::vector<BadgeDefinition> out;
  std::set<std::string> ids;
  try {
    for (std::size_t i = 0; i < parsed.size(); ++i) {
      BadgeDefinition entry = parse_entry(parsed[i], i);
      // The set refuses an id it already holds, so the error names the later of the two entries.
      if (!ids.insert(entry.id).second) throw Malformed("entry " + std::to_string(i + 1) + ": duplicate id \"" + entry.id + "\"");
      out.push_back(std::move(entry));
    }
  } catch (const Malformed& e) {
    return tl::unexpected<std::string>(e.what());
  }
  return out;
}

const std::vector<BadgeDefinition>& catalogue() {
  // Initialised on the first call, and by one thread only if several arrive together. If the parse
  // throws, the static stays unset and the next call tries again.
  static const std::vector<BadgeDefinition> entries = [] {
    auto parsed = parse_catalogue(catalogue_json());
    if (!parsed) throw std::logic_error("Badge catalogue is malformed: " + parsed.error());
    return std::move(*parsed);
  }();
  return entries;
}

std::vector<BadgeDefinition> all_definitions() { return catalogue(); }

// A linear scan. The pointer refers to the static list, which is not changed after it is built, so
// callers may keep it; an unknown id gives nullptr.
const BadgeDefinition* find_definition(std::string_view id) {
  for (const BadgeDefinition& entry : catalogue()) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

// The view points at a string literal and stays valid. A value with no row gives an empty view,
// not an error.
std::string_view to_string(Rarity rarity) {
  for (const auto& [value, name] : kRarities) {
    if (value == rarity) return name;
  }
  return {};
}

std::string_view to_string(Category category) {
  for (const auto& [value, name] : kCategories) {
    if (value == category) return name;
  }
  return {};
}

// Returns the same spelling that parse_criterion accepts as "kind".
std::string_view to_string(CriterionKind kind) {
  for (const KindInfo& info : kKinds) {
    if (info.kind == kind) return info.name;
  }
  return {};
}

}  // namespace quorvin::badges
