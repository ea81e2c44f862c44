/*
 * Works out how activity today or this week changes a streak and stores the result. Both updates
 * load the row through `get_or_create_streak`, compare its last activity with the current local
 * day or ISO week, and return it unwritten when the two are equal. Otherwise they settle the
 * count, let `finish` update the longest run and the dates, and write the row with
 * `update_streak`. Daily dates are compared as day numbers, weekly ones by the year and week in
 * their keys.
 */
#include "badges/streak_rules.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <limits>

namespace quorvin::badges {

namespace {

// Adds without passing the 32-bit maximum; a run cannot realistically get
// there, but a stored row edited by hand could.
std::int32_t plus_one(std::int32_t count) {
  return count == std::numeric_limits<std::int32_t>::max() ? count : count + 1;
}

// The digit test is needed because from_chars alone would accept a minus sign, as in "-1".
bool read_digits(std::string_view text, int& out) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

// A plain decimal integer, else 0, as week keys are read.
long long int_or_zero(std::string_view text) {
  int out = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return out;
}

// Call it after the count is settled, since the longest run is raised from it: a count of 5
// against 4 gives 5, and a later restart at 1 leaves 5.
void finish(Streak& streak, std::string last_activity, std::int64_t now) {
  streak.longest_count = std::max(streak.longest_count, streak.current_count);
  streak.last_activity_date = std::move(last_activity);
  streak.updated_at = now;
}

}  // namespace

// Answers days since 1970-01-01, so neighbouring days differ by 1 even across a month end, as
// 2025-02-28 and 2025-03-01 do.
tl::expected<long, std::string> parse_day(std::string_view date) {
  auto invalid = [&](const char* why) {
    return tl::unexpected<std::string>("invalid date \"" + std::string(date) + "\": " + why);
  };
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return invalid("expected YYYY-MM-DD");
  int y = 0;
  int m = 0;
  int d = 0;
  if (!read_digits(date.substr(0, 4), y) || !read_digits(date.substr(5, 2), m) ||
      !read_digits(date.substr(8, 2), d)) {
    return invalid("expected YYYY-MM-DD");
  }
  using namespace std::chrono;
  year_month_day ymd{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
  // Catches dates of the right shape that do not exist, such as 2025-02-29 or month 13.
  if (!ymd.ok()) return invalid("no such day");
  return static_cast<long>(sys_days{ymd}.time_since_epoch().count());
}

Expected<DailyStep> update_daily_streak(storage::Database& db, const Clock& clock, std::string_view type) {
  auto read = get_or_create_streak(db, clock, type);
  if (!read) return fail(read.error());
  DailyStep step{std::move(*read)};
  Streak& streak = step.streak;
  // Taken now, because `streak` refers into `step` and its count changes below.
  step.previous_count = streak.current_count;
  const std::string date = today(clock);
  const std::int64_t now = now_millis(clock);

  if (!streak.last_activity_date) {
    streak.current_count = 1;
    streak.started_at = now;
  } else if (*streak.last_activity_date == date) {
    return step;
  } else {
    auto last = parse_day(*streak.last_activity_date);
    if (!last) return fail(last.error());
    auto current = parse_day(date);
    if (!current) return fail(current.error());
    long gap = *current - *last;
    if (gap == 1) {
      streak.current_count = plus_one(streak.current_count);
    } else if (gap >= 2) {
      // At least one whole day was missed, so today starts a new run. The first run ever does not
      // set `restarted`.
      streak.current_count = 1;
      streak.started_at = now;
      step.restarted = true;
    }
    // A clock that moved back keeps the count.
  }
  finish(streak, date, now);
  if (auto done = update_streak(db, streak); !done) return fail(done.error());
  return step;
}

Expected<Streak> update_weekly_streak(storage::Database& db, const Clock& clock) {
  auto read = get_or_create_streak(db, clock, "weekly");
  if (!read) return fail(read.error());
  Streak streak = std::move(*read);
  const LocalTime local = clock.local_now();
  const std::string key = iso_week_key(local);
  const std::int64_t now = now_millis(clock);

  if (!streak.last_activity_date) {
    streak.current_count = 1;
    streak.started_at = now;
  } else if (*streak.last_activity_date == key) {
    return streak;
  } else {
    const std::string& last = *streak.last_activity_date;
    // "2025-W7" splits into 2025 and 7. A stored key that does not split in two skips the
    // comparison: the count stays and the current key replaces it.
    std::size_t split = last.find("-W");
    // Exactly two parts: one separator, and not a second one after it.
    if (split != std::string::npos && last.find("-W", split + 2) == std::string::npos) {
      // Compared in a wider type, so a hand-edited week of INT_MAX cannot overflow the + 1.
      long long last_year = int_or_zero(std::string_view(last).substr(0, split));
      long long last_week = int_or_zero(std::string_view(last).substr(split + 2));
      std::size_t own_split = key.find("-W");
      long long this_year = int_or_zero(std::string_view(key).substr(0, own_split));
      long long this_week = int_or_zero(std::string_view(key).substr(own_split + 2));
      // Within a year the week must be the next one, 7 then 8. Across years 2024-W52 then 2025-W1
      // continues; 52 or more is accepted because an ISO year ends in week 52 or 53.
      bool continues = this_year == last_year
                           ? this_week == last_week + 1
                           : this_year == last_year + 1 && this_week == 1 && last_week >= 52;
      if (continues) {
        streak.current_count = plus_one(streak.current_count);
      } else {
        // Unlike in the daily rule, a week earlier than the stored one restarts the run too, not
        // just a skipped one.
        streak.current_count = 1;
        streak.started_at = now;
      }
    }
  }
  finish(streak, key, now);
  if (auto done = update_streak(db, streak); !done) return fail(done.error());
  return streak;
}

// True only when the last activity was yesterday: a gap of 0 means today is done, 2 or more that
// the run is already broken. Weekly keys fail `parse_day` and so answer false.
bool is_streak_at_risk(const Streak& streak, const Clock& clock) {
  if (!streak.last_activity_date) return false;
  auto last = parse_day(*streak.last_activity_date);
  if (!last) return false;
  auto current = parse_day(today(clock));
  return current && *current - *last == 1;
}

}  // namespace quorvin::badges
