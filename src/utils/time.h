// Time: an instant plus the zone offset it is written in. Comparisons look
// at the instant only; calendar fields (year, month, day) are read in the
// value's own zone. Journal dates are midnight UTC.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace movra {

class Time {
 public:
  using Duration = std::chrono::microseconds;
  using Instant = std::chrono::sys_time<Duration>;

  // The zero value is 0001-01-01 00:00:00 UTC, written for unset timestamps.
  Time();
  explicit Time(Instant instant, int offsetMinutes = 0)
      : instant_(instant), offsetMinutes_(offsetMinutes) {}

  static Time Now();
  // Midnight UTC of a calendar day; out-of-range months and days roll over
  // (2023-13-01 is 2024-01-01, 2023-03-00 is 2023-02-28).
  static Time Date(int year, int month, int day);
  static Time FromUnix(int64_t seconds, int offsetMinutes = 0);

  Instant instant() const { return instant_; }
  int offsetMinutes() const { return offsetMinutes_; }
  int64_t Unix() const;
  bool IsZero() const;

  // Calendar fields in the value's own zone.
  int Year() const;
  int Month() const;  // 1..12
  int Day() const;    // 1..31

  // Calendar arithmetic in the value's own zone, normalising overflow the
  // way a day count does: 31 January plus one month is 3 March (2 in leap years).
  Time AddDate(int years, int months, int days) const;
  Time Add(Duration d) const { return Time(instant_ + d, offsetMinutes_); }
  Time InZone(int offsetMinutes) const { return Time(instant_, offsetMinutes); }
  Time UTC() const { return Time(instant_, 0); }

  friend bool operator==(const Time& a, const Time& b) { return a.instant_ == b.instant_; }
  friend auto operator<=>(const Time& a, const Time& b) { return a.instant_ <=> b.instant_; }
  friend Duration operator-(const Time& a, const Time& b) { return a.instant_ - b.instant_; }

 private:
  std::chrono::sys_days LocalDay() const;
  Instant instant_;
  int offsetMinutes_ = 0;
};

namespace timetext {

// The database's form: 2023-04-01 00:00:00+00:00 (fraction only when non-zero).
std::string FormatStored(const Time& t);
std::optional<Time> ParseStored(std::string_view text);

// RFC 3339: 2023-04-01T00:00:00Z, fraction only when non-zero, Z for UTC.
std::string FormatRFC3339(const Time& t);
// RFC 3339 at whole seconds (the fraction dropped), as every JSON answer
// carries its times: the front end reads only that form as a date.
std::string FormatRFC3339Seconds(const Time& t);
std::optional<Time> ParseRFC3339(std::string_view text);

// year/month/day with a fixed separator and two-digit month and day
// (2023/04/01 or 2023-04-01), at midnight UTC.
std::optional<Time> ParseDay(std::string_view text, char separator);

}  // namespace timetext
}  // namespace movra
