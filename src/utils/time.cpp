/*
 * Keeps a moment as an instant plus a UTC offset in minutes, and converts it to and from text and
 * calendar fields. The offset is added where a local day or text is wanted, and taken off again
 * where local values become an instant. The stored and the RFC 3339 forms share one parser and one
 * formatter, which take the separator and the handling of Z as arguments.
 */
#include "utils/time.h"

#include <charconv>
#include <cstdio>

namespace movra {
namespace {

using namespace std::chrono;

constexpr Time::Instant zeroInstant() { return Time::Instant(sys_days(year{1} / January / 1)); }

// Demands exactly len digits; from_chars alone would also accept a minus sign or stop early.
bool readInt(std::string_view s, size_t pos, size_t len, int& out) {
  if (pos + len > s.size()) return false;
  for (size_t i = pos; i < pos + len; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  auto r = std::from_chars(s.data() + pos, s.data() + pos + len, out);
  return r.ec == std::errc();
}

// Reads "HH:MM:SS[.fraction]" at pos; advances pos.
bool readClock(std::string_view s, size_t& pos, Time::Duration& out) {
  int h, m, sec;
  if (!readInt(s, pos, 2, h) || pos + 2 >= s.size() || s[pos + 2] != ':' ||
      !readInt(s, pos + 3, 2, m) || pos + 5 >= s.size() || s[pos + 5] != ':' ||
      !readInt(s, pos + 6, 2, sec))
    return false;
  // Second 60 is let through and carries over: 23:59:60 becomes 00:00:00 of the next day.
  if (h > 23 || m > 59 || sec > 60) return false;
  pos += 8;
  int64_t micros = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    int digits = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      // Digits past the sixth are read but dropped, and short fractions are filled up below:
      // .1234567 gives 123456, .5 gives 500000.
      if (digits < 6) micros = micros * 10 + (s[pos] - '0');
      ++digits;
      ++pos;
    }
    if (digits == 0) return false;
    for (int d = digits; d < 6; ++d) micros *= 10;
  }
  out = hours(h) + minutes(m) + seconds(sec) + microseconds(micros);
  return true;
}

// Reads "Z" (when allowed) or "+HH:MM" / "-HH:MM"; must end the text.
bool readOffset(std::string_view s, size_t pos, bool allowZ, int& minutesOut) {
  if (allowZ && pos + 1 == s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    minutesOut = 0;
    return true;
  }
  int h, m;
  if (pos + 6 != s.size() || (s[pos] != '+' && s[pos] != '-') || !readInt(s, pos + 1, 2, h) ||
      s[pos + 3] != ':' || !readInt(s, pos + 4, 2, m))
    return false;
  // The sign comes from its character, not from the hours, so -00:30 gives -30.
  minutesOut = (s[pos] == '-' ? -1 : 1) * (h * 60 + m);
  return true;
}

std::optional<Time> parseFull(std::string_view s, char dateTimeSep, bool allowZ) {
  int y, mo, d;
  if (!readInt(s, 0, 4, y) || s.size() < 10 || s[4] != '-' || !readInt(s, 5, 2, mo) ||
      s[7] != '-' || !readInt(s, 8, 2, d))
    return std::nullopt;
  if (s.size() < 11 || (s[10] != dateTimeSep && !(dateTimeSep == 'T' && s[10] == 't')))
    return std::nullopt;
  year_month_day ymd{year{y}, month{unsigned(mo)}, day{unsigned(d)}};
  // Refuses a day the month does not have, such as 2023-02-30, where Time::Date would carry over.
  if (!ymd.ok()) return std::nullopt;
  size_t pos = 11;
  Time::Duration clock{};
  if (!readClock(s, pos, clock)) return std::nullopt;
  int offset = 0;
  if (!readOffset(s, pos, allowZ, offset)) return std::nullopt;
  auto local = Time::Instant(sys_days(ymd)) + clock;
  // The text holds local time: 00:00 at +05:30 on 1 April is the instant 18:30 UTC on 31 March.
  return Time(local - minutes(offset), offset);
}

std::string formatFraction(Time::Duration sinceSecond) {
  int64_t micros = sinceSecond.count();
  if (micros == 0) return "";
  char buf[16];
  // Padding to six digits keeps leading zeros, then trailing ones go: 250000 becomes .25. As
  // micros is not 0, a digit remains after the point.
  std::snprintf(buf, sizeof buf, ".%06lld", static_cast<long long>(micros));
  std::string f = buf;
  while (f.back() == '0') f.pop_back();
  return f;
}

// Needs v from 0 to 99; callers test the range first where a value can exceed it.
void put2(char*& p, int v) {
  *p++ = char('0' + v / 10);
  *p++ = char('0' + v % 10);
}

// Daily series write one of these per point, so the common shapes are
// written digit by digit rather than through printf.
std::string format(const Time& t, char dateTimeSep, bool useZ) {
  auto local = t.instant() + minutes(t.offsetMinutes());
  // floor rounds towards the past, so the time of day stays non-negative before 1970 too.
  auto dayPoint = floor<days>(local);
  year_month_day ymd{dayPoint};
  hh_mm_ss clock{floor<seconds>(local - dayPoint)};
  auto fraction = local - floor<seconds>(local);
  int y = int(ymd.year());
  char buf[64];
  char* p = buf;
  if (y >= 0 && y <= 9999) {
    put2(p, y / 100);
    put2(p, y % 100);
    *p++ = '-';
    put2(p, int(unsigned(ymd.month())));
    *p++ = '-';
    put2(p, int(unsigned(ymd.day())));
    *p++ = dateTimeSep;
    put2(p, int(clock.hours().count()));
    *p++ = ':';
    put2(p, int(clock.minutes().count()));
    *p++ = ':';
    put2(p, int(clock.seconds().count()));
  } else {
    p += std::snprintf(buf, sizeof buf, "%04d-%02u-%02u%c%02d:%02d:%02d", y, unsigned(ymd.month()),
                       unsigned(ymd.day()), dateTimeSep, int(clock.hours().count()),
                       int(clock.minutes().count()), int(clock.seconds().count()));
  }
  std::string out(buf, p);
  if (fraction.count() != 0) out += formatFraction(fraction);
  int off = t.offsetMinutes();
  if (off == 0 && useZ) {
    out += 'Z';
  } else {
    char sign = off < 0 ? '-' : '+';
    if (off < 0) off = -off;
    if (off / 60 < 100) {
      p = buf;
      *p++ = sign;
      put2(p, off / 60);
      *p++ = ':';
      put2(p, off % 60);
      out.append(buf, p);
    } else {
      std::snprintf(buf, sizeof buf, "%c%02d:%02d", sign, off / 60, off % 60);
      out += buf;
    }
  }
  return out;
}

}  // namespace

Time::Time() : instant_(zeroInstant()) {}

Time Time::Now() { return Time(time_point_cast<Duration>(system_clock::now())); }

Time Time::Date(int y, int m, int d) {
  // Normalise the month first, then let the day count carry the rest.
  int months0 = y * 12 + (m - 1);
  // Rounds down for negative counts too, which keeps mm within 1 to 12. Month 14 of 2023 gives
  // 24289, hence February 2024; month 0 gives December 2022.
  int yy = months0 >= 0 ? months0 / 12 : -((-months0 + 11) / 12);
  int mm = months0 - yy * 12 + 1;
  sys_days first = year{yy} / month{unsigned(mm)} / 1;
  // Days outside the month carry over: day 0 of April is 31 March.
  return Time(Instant(first + days(d - 1)));
}

Time Time::FromUnix(int64_t s, int offsetMinutes) {
  return Time(Instant(seconds(s)), offsetMinutes);
}

int64_t Time::Unix() const { return floor<seconds>(instant_).time_since_epoch().count(); }

bool Time::IsZero() const { return instant_ == zeroInstant(); }

// The offset goes on before the day is cut, so 20:00 UTC on 31 March at +05:30 falls on 1 April.
sys_days Time::LocalDay() const { return floor<days>(instant_ + minutes(offsetMinutes_)); }

int Time::Year() const { return int(year_month_day{LocalDay()}.year()); }
int Time::Month() const { return int(unsigned(year_month_day{LocalDay()}.month())); }
int Time::Day() const { return int(unsigned(year_month_day{LocalDay()}.day())); }

// Works on the local calendar and keeps the local time of day. A day the target month lacks
// carries over: 31 January 2023 plus one month is 3 March.
Time Time::AddDate(int years, int months, int daysToAdd) const {
  auto local = instant_ + minutes(offsetMinutes_);
  auto dayPoint = floor<days>(local);
  auto timeOfDay = local - dayPoint;
  year_month_day ymd{dayPoint};
  Time target = Date(int(ymd.year()) + years, int(unsigned(ymd.month())) + months,
                     int(unsigned(ymd.day())) + daysToAdd);
  return Time(target.instant_ + timeOfDay - minutes(offsetMinutes_), offsetMinutes_);
}

namespace timetext {

// UTC is written as +00:00 here, though ParseStored takes Z as well.
std::string FormatStored(const Time& t) { return format(t, ' ', false); }
std::optional<Time> ParseStored(std::string_view text) { return parseFull(text, ' ', true); }

std::string FormatRFC3339(const Time& t) { return format(t, 'T', true); }
std::string FormatRFC3339Seconds(const Time& t) {
  // Cutting to whole seconds makes the fraction 0, which format leaves out.
  return format(Time(Time::Instant(floor<seconds>(t.instant())), t.offsetMinutes()), 'T', true);
}
std::optional<Time> ParseRFC3339(std::string_view text) { return parseFull(text, 'T', true); }

std::optional<Time> ParseDay(std::string_view s, char sep) {
  int y, m, d;
  if (s.size() != 10 || !readInt(s, 0, 4, y) || s[4] != sep || !readInt(s, 5, 2, m) ||
      s[7] != sep || !readInt(s, 8, 2, d))
    return std::nullopt;
  year_month_day ymd{year{y}, month{unsigned(m)}, day{unsigned(d)}};
  if (!ymd.ok()) return std::nullopt;
  return Time(Time::Instant(sys_days(ymd)));
}

}  // namespace timetext
}  // namespace movra
