#include <iostream>
#include <limits>

#include "badges/badge_catalogue.h"
#include "badges/badge_evaluator.h"
#include "badges/badge_schema.h"
#include "badges/badge_store.h"
#include "badges/streak_rules.h"
#include "commands/commands.h"
#include "storage/session_outcomes.h"

namespace quorvin::commands {

namespace {

using bridge::ArgType;
using bridge::Args;

// Runs `work` on the locked connection. Badge commands answer a poisoned lock
// with their own text; only the share command uses the data commands' one.
template <class Work>
Result with_db(AppState& state, const char* poisoned_text, Work&& work) {
  auto db = state.lock();
  if (!db) return fail(poisoned_text);
  return work(**db);
}

template <class T>
Result answer(const tl::expected<T, std::string>& value) {
  if (!value) return fail(value.error());
  return Json(*value);
}

Result answer(const Status& done) {
  if (!done) return fail(done.error());
  return Json(nullptr);
}

// Integer arguments that the page declares as signed 32-bit; a value outside
// that range is an argument error, as a mistyped one would be.
tl::expected<std::int32_t, std::string> int32_arg(const Args& args, const std::string& key) {
  std::int64_t value = args.integer(key);
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    return fail(bridge::argument_error(args.command(), key, "out of range for a 32-bit integer"));
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace

void register_badge_commands(bridge::CommandRegistry& registry, AppContext& context) {
  // Parse the embedded catalogue now: a malformed one stops start-up here
  // rather than failing the first evaluation.
  (void)badges::catalogue();

  AppState& state = context.app_state;
  const Clock& clock = context.clock;
  const char* locked = bridge::kLockFailed;

  registry.add("init_badges", {}, [&state, locked](const Args&) -> Result {
    return with_db(state, locked, [](storage::Database& db) { return answer(badges::init_badge_tables(db)); });
  });

  registry.add("get_badges", {}, [&state, locked](const Args&) -> Result {
    return with_db(state, locked, [](storage::Database& db) { return answer(badges::all_user_badges(db)); });
  });

  registry.add("get_recent_unlocked_badges", {{"limit", ArgType::Integer}},
               [&state, locked](const Args& args) -> Result {
                 auto limit = int32_arg(args, "limit");
                 if (!limit) return fail(limit.error());
                 return with_db(state, locked, [&](storage::Database& db) {
                   return answer(badges::recent_user_badges(db, *limit));
                 });
               });

  registry.add("check_badge_unlocked", {{"badgeId", ArgType::String}}, [&state, locked](const Args& args) -> Result {
    std::string id = args.string("badgeId");
    return with_db(state, locked, [&](storage::Database& db) { return answer(badges::is_badge_unlocked(db, id)); });
  });

  registry.add("get_streaks", {}, [&state, locked](const Args&) -> Result {
    return with_db(state, locked, [](storage::Database& db) { return answer(badges::all_streaks(db)); });
  });

  registry.add("get_streak", {{"streakType", ArgType::String}}, [&state, &clock, locked](const Args& args) -> Result {
    std::string type = args.string("streakType");
    return with_db(state, locked, [&](storage::Database& db) {
      return answer(badges::get_or_create_streak(db, clock, type));
    });
  });

  registry.add("check_streak_at_risk", {}, [&state, &clock, locked](const Args&) -> Result {
    return with_db(state, locked, [&](storage::Database& db) -> Result {
      auto daily = badges::get_or_create_streak(db, clock, "daily");
      if (!daily) return fail(daily.error());
      return badges::is_streak_at_risk(*daily, clock);
    });
  });

  registry.add("evaluate_badges_for_session", {{"stats", ArgType::Object}},
               [&state, &clock, locked](const Args& args) -> Result {
                 auto stats = args.decode<badges::SessionStatsForBadges>("stats");
                 if (!stats) return fail(stats.error());
                 return with_db(state, locked, [&](storage::Database& db) -> Result {
                   Result evaluated = answer(badges::evaluate_session(db, clock, *stats));
                   // The page sends the session's final bandwidth here at every end; it is
                   // kept as the session's outcome for the history. A failure there costs
                   // the history one figure, not the user the badges just earned.
                   if (evaluated) {
                     if (auto kept = storage::record_session_outcome(db, clock, stats->session_id,
                                                                      stats->final_bandwidth);
                         !kept) {
                       std::cerr << "[Badges] " << kept.error() << std::endl;
                     }
                   }
                   return evaluated;
                 });
               });

  registry.add("get_badge_count", {}, [&state, locked](const Args&) -> Result {
    return with_db(state, locked, [](storage::Database& db) -> Result {
      auto count = badges::badge_count(db);
      if (!count) return fail(count.error());
      return badges::saturate_int32(*count);
    });
  });

  registry.add("record_badge_share", {}, [&state, &clock](const Args&) -> Result {
    return with_db(state, bridge::kPoisonedLock, [&](storage::Database& db) {
      return answer(badges::increment_lifetime_stat(db, clock, "total_shares", 1));
    });
  });

  registry.add("get_stat", {{"key", ArgType::String}}, [&state, locked](const Args& args) -> Result {
    std::string key = args.string("key");
    return with_db(state, locked, [&](storage::Database& db) { return answer(badges::get_lifetime_stat(db, key)); });
  });
}

}  // namespace quorvin::commands
