/*
 * Gives the time from the system, from a manually set clock, or from a switchable one that uses a
 * fixed clock while it has one and the system otherwise. Local times carry the instant, its
 * broken-down fields and the UTC offset, and the formatting functions turn them into date, workday
 * and week keys. The manual and switchable clocks guard their state with a mutex, so they can be
 * changed while other threads read them.
 */
#include "support/clock.h"

#include <chrono>
#include <cstdio>

namespace quorvin {

namespace {

std::tm utc_tm(std::int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return tm;
}

// Floor division, so instants before the epoch land in the right second.
std::int64_t floor_seconds(std::int64_t ms) { return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000); }

}  // namespace

std::int64_t SystemClock::now_ms() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

LocalTime SystemClock::to_local(std::int64_t epoch_ms) const {
  LocalTime out;
  out.epoch_ms = epoch_ms;
  std::time_t t = static_cast<std::time_t>(floor_seconds(epoch_ms));
  localtime_r(&t, &out.tm);
  // tm_gmtoff is in seconds east of UTC: -12600 becomes -210 minutes.
  out.utc_offset_minutes = static_cast<int>(out.tm.tm_gmtoff / 60);
  return out;
}

std::int64_t ManualClock::now_ms() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return now_ms_;
}

LocalTime ManualClock::to_local(std::int64_t epoch_ms) const {
  int offset;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    offset = offset_minutes_;
  }
  LocalTime out;
  out.epoch_ms = epoch_ms;
  // Shifting the instant by the offset and splitting it as UTC yields the local fields without the
  // system's time zone: instant 0 with an offset of 120 reads as 02:00 on 1 January 1970.
  out.tm = utc_tm(floor_seconds(epoch_ms) + static_cast<std::int64_t>(offset) * 60);
  // utc_tm leaves an offset of zero, so the real one is put back for readers of the tm itself.
  out.tm.tm_gmtoff = static_cast<long>(offset) * 60;
  out.utc_offset_minutes = offset;
  return out;
}

void ManualClock::set(std::int64_t now_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  now_ms_ = now_ms;
}

void ManualClock::set_offset_minutes(int minutes) {
  std::lock_guard<std::mutex> lock(mutex_);
  offset_minutes_ = minutes;
}

void ManualClock::advance_ms(std::int64_t ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  now_ms_ += ms;
}

std::int64_t SwitchableClock::now_ms() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fixed_ ? fixed_->now_ms() : system_.now_ms();
}

LocalTime SwitchableClock::to_local(std::int64_t epoch_ms) const {
  // The lock is held through the inner call, so release() cannot destroy the fixed clock while it
  // is being read.
  std::lock_guard<std::mutex> lock(mutex_);
  return fixed_ ? fixed_->to_local(epoch_ms) : system_.to_local(epoch_ms);
}

void SwitchableClock::fix(std::int64_t now_ms, int utc_offset_minutes) {
  std::lock_guard<std::mutex> lock(mutex_);
  fixed_.emplace(now_ms, utc_offset_minutes);
}

void SwitchableClock::release() {
  std::lock_guard<std::mutex> lock(mutex_);
  fixed_.reset();
}

std::string format_date(const LocalTime& time) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", time.year(), time.month(), time.day());
  return buffer;
}

std::string workday_date(const LocalTime& time) {
  using namespace std::chrono;
  year_month_day date{year{time.year()}, month{static_cast<unsigned>(time.month())},
                      day{static_cast<unsigned>(time.day())}};
  // The workday begins at 05:00 local time: 04:59 on 2025-03-01 still belongs to 2025-02-28. Going
  // through sys_days carries the step back across month and year ends.
  if (time.hour() < 5) date = year_month_day{sys_days{date} - days{1}};
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return buffer;
}

std::string iso_week_key(const LocalTime& time) {
  char year[8];
  char week[4];
  // %G is the year the ISO week belongs to, which can differ from the calendar year: 2024-12-30
  // gives "2025-W1". Both formats use the weekday and day of the year, so those tm fields must be
  // filled in. atoi drops the leading zero of the week.
  std::strftime(year, sizeof year, "%G", &time.tm);
  std::strftime(week, sizeof week, "%V", &time.tm);
  return std::string(year) + "-W" + std::to_string(std::atoi(week));
}

std::string rfc3339_utc(std::int64_t epoch_ms) {
  std::int64_t seconds = floor_seconds(epoch_ms);
  // Because the seconds are floored, this stays within 0 to 999 before the epoch too: -1 ms is
  // second -1 plus 999 ms, written "1969-12-31T23:59:59.999+00:00".
  int millis = static_cast<int>(epoch_ms - seconds * 1000);
  std::tm tm = utc_tm(seconds);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03d+00:00", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
  return buffer;
}

}  // namespace quorvin
