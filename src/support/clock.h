#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quorvin {

// A moment broken down in the user's local time. `tm` is filled as
// localtime_r would fill it (with tm_wday and tm_yday), so strftime works on it.
struct LocalTime {
  std::int64_t epoch_ms = 0;
  std::tm tm{};
  int utc_offset_minutes = 0;

  int year() const { return tm.tm_year + 1900; }
  int month() const { return tm.tm_mon + 1; }
  int day() const { return tm.tm_mday; }
  int hour() const { return tm.tm_hour; }
};

// The only source of "now" for native code, so tests can set the hour, the day
// and the ISO week.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t now_ms() const = 0;
  virtual LocalTime to_local(std::int64_t epoch_ms) const = 0;

  LocalTime local_now() const { return to_local(now_ms()); }
};

// Wall-clock time in the process's time zone.
class SystemClock final : public Clock {
 public:
  std::int64_t now_ms() const override;
  LocalTime to_local(std::int64_t epoch_ms) const override;
};

// A clock that stands still until told otherwise; local time is UTC plus a
// fixed offset.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::int64_t now_ms = 0, int utc_offset_minutes = 0)
      : now_ms_(now_ms), offset_minutes_(utc_offset_minutes) {}

  std::int64_t now_ms() const override;
  LocalTime to_local(std::int64_t epoch_ms) const override;

  void set(std::int64_t now_ms);
  void set_offset_minutes(int minutes);
  void advance_ms(std::int64_t ms);

 private:
  mutable std::mutex mutex_;
  std::int64_t now_ms_;
  int offset_minutes_;
};

// The system clock unless a fixed time has been set; the test bridge uses it
// to move the core to a chosen day and hour and back.
class SwitchableClock final : public Clock {
 public:
  std::int64_t now_ms() const override;
  LocalTime to_local(std::int64_t epoch_ms) const override;

  void fix(std::int64_t now_ms, int utc_offset_minutes);
  void release();

 private:
  mutable std::mutex mutex_;
  SystemClock system_;
  std::optional<ManualClock> fixed_;
};

// Local calendar date as "YYYY-MM-DD".
std::string format_date(const LocalTime& time);

// The calendar date of the working day: before 05:00 local time it is still
// the previous day, so a late-night session belongs to the evening before.
std::string workday_date(const LocalTime& time);

// ISO-8601 week key without zero padding of the week, e.g. "2025-W7".
std::string iso_week_key(const LocalTime& time);

// UTC instant as RFC 3339 with milliseconds and a numeric zero offset,
// e.g. "2025-03-01T10:00:00.000+00:00".
std::string rfc3339_utc(std::int64_t epoch_ms);

}  // namespace quorvin
