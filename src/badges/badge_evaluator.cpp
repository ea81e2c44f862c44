/*
 * Applies one completed session to the stored badge data and reports what changed. run() first
 * writes the counters and streaks, then makes three unlocking passes over the updated figures, so
 * a session counts towards the badges it earns. The order matters: the meta pass counts what the
 * catalogue pass saved, and the custom pass can see a badge unlocked moments before. Each step
 * hands its error up and run() stops at the first one; nothing here undoes writes already made by
 * then.
 */
#include "badges/badge_evaluator.h"

#include <cstdio>
#include <iostream>

#include "badges/badge_catalogue.h"
#include "badges/streak_rules.h"

namespace quorvin::badges {

namespace {

// Stored badges needed before meta_pass grants badge_collector; that pass uses this number and not
// the threshold in the catalogue.
constexpr int kBadgeCollectorCount = 20;
// Length the current run must reach for phoenix. It equals kLongStreakDays, but that one measures
// the run that was lost, so the two can change separately.
constexpr std::int32_t kPhoenixDays = 7;
constexpr std::int32_t kLongStreakDays = 7;
// A run of a single day that lapses is not counted as a broken streak.
constexpr std::int32_t kBrokenStreakDays = 2;

// Changes A to Z only and leaves other bytes alone, whatever the locale. Sessions and catalogue
// criteria both pass through it, so "Zen" from either side leads to the key zen_sessions.
std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Names a separate counter for each local calendar day, so nothing has to be reset at midnight: 7
// March 2025 gives sessions_20250307.
std::string day_key(const Clock& clock) {
  LocalTime local = clock.local_now();
  char buffer[48];  // room for any int the fields could hold
  std::snprintf(buffer, sizeof buffer, "sessions_%04d%02d%02d", local.year(), local.month(), local.day());
  return buffer;
}

// The summary as stored with each unlock; text that cannot be written as
// JSON (a session id that is not UTF-8) leaves it empty.
std::string metadata_of(const SessionStatsForBadges& stats) {
  try {
    return Json(stats).dump();
  } catch (const Json::exception&) {
    return {};
  }
}

// Holds the state of one evaluation. It borrows its three arguments and run() moves the result
// out, so an object is good for one run and must not outlive them.
class Evaluation {
 public:
  Evaluation(storage::Database& db, const Clock& clock, const SessionStatsForBadges& stats)
      : db_(db), clock_(clock), stats_(stats) {}

  Expected<BadgeEvaluationResult> run() {
    // Leaves before the first write, so an incomplete session changes no counter or streak and
    // still counts as success, with an empty result.
    if (!stats_.completed) return BadgeEvaluationResult{};
    if (auto done = count_session(); !done) return fail(done.error());

    auto daily = update_daily_streak(db_, clock_, "daily");
    if (!daily) return fail(daily.error());
    // Kept for the later passes: the DailyStreak criterion and the phoenix rule test this value
    // instead of reading the streak again.
    daily_ = daily->streak;
    result_.streak_updates.push_back(daily_);
    // A lost run of 1 day sets nothing. One of 4 days counts as broken, and one of 9 days also
    // adds to the long-streak counter below, which phoenix depends on.
    broke_run_ = daily->restarted && daily->previous_count >= kBrokenStreakDays;
    if (broke_run_) {
      if (auto done = increment_lifetime_stat(db_, clock_, kDailyStreaksBroken, 1); !done) return fail(done.error());
      if (daily->previous_count >= kLongStreakDays) {
        if (auto done = increment_lifetime_stat(db_, clock_, kLongStreaksBroken, 1); !done) return fail(done.error());
      }
    }

    const std::string mode = ascii_lower(stats_.mode);
    if (mode != "legend" && mode != "flow" && mode != "zen") return fail("Unknown mode: " + stats_.mode);
    auto mode_daily = update_daily_streak(db_, clock_, mode + "_daily");
    if (!mode_daily) return fail(mode_daily.error());
    result_.streak_updates.push_back(mode_daily->streak);

    // Has to come before catalogue_pass, because the WeeklyStreak criterion reads the stored
    // weekly streak back.
    auto weekly = update_weekly_streak(db_, clock_);
    if (!weekly) return fail(weekly.error());
    result_.streak_updates.push_back(*weekly);

    if (auto done = catalogue_pass(); !done) return fail(done.error());
    if (auto done = meta_pass(); !done) return fail(done.error());
    if (auto done = custom_pass(); !done) return fail(done.error());
    return std::move(result_);
  }

 private:
  Status add(const std::string& key, std::int32_t amount) {
    return increment_lifetime_stat(db_, clock_, key, amount);
  }

  // Adds this session to the lifetime counters that the criteria read afterwards. The additions
  // are not idempotent: a second call for the same session would count it twice.
  Status count_session() {
    const SessionStatsForBadges& s = stats_;
    if (auto done = add("total_sessions", 1); !done) return done;
    if (auto done = add(ascii_lower(s.mode) + "_sessions", 1); !done) return done;
    if (auto done = add("total_focus_minutes", s.duration_minutes); !done) return done;
    if (auto done = add(day_key(clock_), 1); !done) return done;
    // A running maximum, not a sum: a lower score leaves the stored best as it is.
    if (auto done = set_lifetime_stat_if_greater(db_, clock_, "best_bandwidth", s.final_bandwidth); !done) {
      return done;
    }
    if (auto done = add("total_distractions", s.distraction_count); !done) return done;
    if (s.extensions_survived > 0) {
      if (auto done = add("total_extensions_survived", s.extensions_survived); !done) return done;
    }
    if (s.distraction_count == 0) {
      if (auto done = add("perfect_sessions", 1); !done) return done;
    }
    // Without the first test, a session that showed no gates would count as a perfect return,
    // since 0 equals 0.
    if (s.delay_gates_shown > 0 && s.delay_gates_returned == s.delay_gates_shown) {
      if (auto done = add("perfect_return_sessions", 1); !done) return done;
    }
    if (s.quit_early) {
      if (auto done = add("quit_early_count", 1); !done) return done;
    }
    return {};
  }

  // Reads a counted stat, reports the badge's progress and tests it.
  Expected<bool> counted(const BadgeDefinition& badge, const std::string& key) {
    auto value = get_lifetime_stat(db_, key);
    if (!value) return fail(value.error());
    // Passes the catalogue threshold along for the case where the badge has no progress row yet.
    auto progress = get_or_create_progress(db_, clock_, badge.id, badge.criterion.threshold);
    if (!progress) return fail(progress.error());
    // The count is the fresh lifetime stat, while target and time come from the progress row. The
    // test below uses the catalogue threshold: a stat of 7 against a threshold of 10 is reported
    // and returns false.
    result_.progress_updates.push_back(
        BadgeProgress{badge.id, *value, progress->target_value, progress->updated_at});
    return *value >= badge.criterion.threshold;
  }

  // The same comparison as counted, but without a progress entry in the result.
  Expected<bool> stat_at_least(const std::string& key, std::int32_t n) {
    auto value = get_lifetime_stat(db_, key);
    if (!value) return fail(value.error());
    return *value >= n;
  }

  // The outcome is an error, false or true, so the caller must check for the error before it looks
  // at the value. Some kinds look only at this session, others at stored totals that run() has
  // already brought up to date.
  Expected<bool> passes(const BadgeDefinition& badge) {
    const SessionStatsForBadges& s = stats_;
    const std::int32_t n = badge.criterion.threshold;
    switch (badge.criterion.kind) {
      case CriterionKind::TotalSessions: return counted(badge, "total_sessions");
      case CriterionKind::ModeSessions: return counted(badge, ascii_lower(badge.criterion.mode) + "_sessions");
      case CriterionKind::TotalFocusMinutes: return counted(badge, "total_focus_minutes");
      case CriterionKind::DailyStreak: return daily_.current_count >= n;
      case CriterionKind::WeeklyStreak: {
        auto weekly = get_or_create_streak(db_, clock_, "weekly");
        if (!weekly) return fail(weekly.error());
        return weekly->current_count >= n;
      }
      case CriterionKind::MinBandwidth: return s.final_bandwidth >= n;
      // An upper limit: with a threshold of 20, a final bandwidth of 20 passes and 21 does not.
      case CriterionKind::MaxBandwidth: return s.final_bandwidth <= n;
      case CriterionKind::ZeroDistractions: return s.distraction_count == 0;
      case CriterionKind::DistractionCount: return s.distraction_count >= n;
      case CriterionKind::AllGatesReturned:
        return s.delay_gates_shown > 0 && s.delay_gates_returned == s.delay_gates_shown;
      case CriterionKind::NoGateReturned: return s.delay_gates_shown > 0 && s.delay_gates_returned == 0;
      case CriterionKind::SessionsInOneDay: return stat_at_least(day_key(clock_), n);
      case CriterionKind::ExactBandwidth: return s.final_bandwidth == n;
      case CriterionKind::SessionMinutes: return s.duration_minutes >= n;
      case CriterionKind::ExtensionsSurvived: return s.extensions_survived >= n;
      case CriterionKind::TotalShares: return stat_at_least("total_shares", n);
      // Read from the database at this point in the pass, so badges saved for earlier catalogue
      // entries are included and the position of such a badge in the catalogue matters.
      case CriterionKind::BadgesUnlocked: {
        auto stored = badge_count(db_);
        if (!stored) return fail(stored.error());
        return *stored >= n;
      }
      // Never unlocked by the catalogue pass; badges with rules of their own are handled in
      // custom_pass.
      case CriterionKind::Custom: return false;
    }
    return false;
  }

  Status catalogue_pass() {
    for (const BadgeDefinition& badge : catalogue()) {
      auto stored = is_badge_unlocked(db_, badge.id);
      if (!stored) return fail(stored.error());
      // A badge already held is not tested again, so it also stops producing progress updates.
      if (*stored) continue;
      auto pass = passes(badge);
      if (!pass) return fail(pass.error());
      if (!*pass) continue;
      UserBadge unlocked{"", badge.id, now_millis(clock_), stats_.session_id, metadata_of(stats_)};
      // Saved before it joins the result, so the result lists no badge whose save failed.
      if (auto done = save_user_badge(db_, unlocked); !done) return done;
      result_.unlocked.push_back(std::move(unlocked));
      std::cout << "[Badges] Unlocked: " << badge.icon << " - " << badge.name << std::endl;
    }
    return {};
  }

  // badge_collector comes before the last badges in the catalogue, so the
  // unlocks after it in the same pass are counted here.
  Status meta_pass() {
    auto stored = all_user_badges(db_);
    if (!stored) return fail(stored.error());
    if (stored->size() < kBadgeCollectorCount) return {};
    auto collected = is_badge_unlocked(db_, "badge_collector");
    if (!collected) return fail(collected.error());
    // Both cases end quietly: the badge is already held, perhaps from the catalogue pass just
    // before, or the catalogue has no such entry.
    if (*collected || find_definition("badge_collector") == nullptr) return {};
    // Carries no session id and no metadata, unlike the unlocks made in catalogue_pass.
    UserBadge unlocked{"", "badge_collector", now_millis(clock_), std::nullopt, std::nullopt};
    if (auto done = save_user_badge(db_, unlocked); !done) return done;
    result_.unlocked.push_back(std::move(unlocked));
    std::cout << "[Badges] Unlocked meta badge: badge_collector" << std::endl;
    return {};
  }

  // Does nothing and reports success when the badge is already held or is absent from the
  // catalogue, so custom_pass can call it each time a rule holds.
  Status try_unlock(const char* id) {
    auto stored = is_badge_unlocked(db_, id);
    if (!stored) return fail(stored.error());
    if (*stored || find_definition(id) == nullptr) return {};
    UserBadge unlocked{"", id, now_millis(clock_), stats_.session_id, std::nullopt};
    if (auto done = save_user_badge(db_, unlocked); !done) return done;
    result_.unlocked.push_back(std::move(unlocked));
    std::cout << "[Badges] Unlocked custom badge: " << id << std::endl;
    return {};
  }

  Status custom_pass() {
    const int hour = clock_.local_now().hour();
    // Judged by the local hour at evaluation. Hours 0 to 4 run up to 04:59 and the next branch
    // covers 05:00 to 06:59; from 07:00 on neither badge applies.
    if (hour >= 0 && hour <= 4) {
      if (auto done = try_unlock("night_owl"); !done) return done;
    } else if (hour == 5 || hour == 6) {
      if (auto done = try_unlock("early_bird"); !done) return done;
    }

    if (stats_.final_bandwidth >= 80) {
      auto fell = is_badge_unlocked(db_, "the_fall");
      if (!fell) return fail(fell.error());
      // Looked up after catalogue_pass, so the_fall may be from an earlier session or from this
      // one.
      if (*fell) {
        if (auto done = try_unlock("redemption_arc"); !done) return done;
      }
    }

    // Set only by the session that restarts a broken daily run, so the badge comes on the day of
    // return.
    if (broke_run_) {
      if (auto done = try_unlock("comeback_kid"); !done) return done;
    }

    if (daily_.current_count >= kPhoenixDays) {
      auto lost = get_lifetime_stat(db_, kLongStreaksBroken);
      if (!lost) return fail(lost.error());
      // The counter is a lifetime one, so the loss may lie far back: after a lost run of 9 days,
      // the badge comes once a later run reaches 7.
      if (*lost >= 1) {
        if (auto done = try_unlock("phoenix"); !done) return done;
      }
    }
    return {};
  }

  storage::Database& db_;
  const Clock& clock_;
  const SessionStatsForBadges& stats_;
  BadgeEvaluationResult result_;
  Streak daily_;
  bool broke_run_ = false;
};

}  // namespace

// Builds a new Evaluation for each call, so no state passes from one session to the next except
// through the database.
Expected<BadgeEvaluationResult> evaluate_session(storage::Database& db, const Clock& clock,
                                                 const SessionStatsForBadges& stats) {
  return Evaluation(db, clock, stats).run();
}

}  // namespace quorvin::badges
