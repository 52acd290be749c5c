/*
 * Turns a Walk into dated prices and holds the day parsing, formatting and holiday rules around
 * it. Generate seeds a generator from the hashed seed text and sums normal draws over the trading
 * days, then a second pass takes out the noise found at the anchor day and adds growth. Only Today
 * reads the clock, and no state is kept between calls.
 */
#include "series.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace movra::marketsim {

using namespace std::chrono;

Day MakeDay(int y, int m, int d) {
  return sys_days(year(y) / month(static_cast<unsigned>(m)) / day(static_cast<unsigned>(d)));
}

std::optional<Day> ParseISODay(std::string_view text) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  std::string s(text);
  // The trailing %c catches leftovers within the ten characters: "2024-6-14x" fills four fields
  // instead of three and is refused.
  if (s.size() != 10 || std::sscanf(s.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) {
    return std::nullopt;
  }
  year_month_day ymd{year(y), month(static_cast<unsigned>(m)), day(static_cast<unsigned>(d))};
  if (!ymd.ok()) return std::nullopt;
  return sys_days(ymd);
}

namespace {

struct Fields {
  int y;
  unsigned m, d;
};

Fields Split(Day d) {
  year_month_day ymd(d);
  return {static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
          static_cast<unsigned>(ymd.day())};
}

}  // namespace

std::string FormatISODay(Day d) {
  auto f = Split(d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", f.y, f.m, f.d);
  return buf;
}

std::string FormatDMYDay(Day d) {
  auto f = Split(d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u-%02u-%04d", f.d, f.m, f.y);
  return buf;
}

std::string FormatAMFIDay(Day d) {
  static const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                  "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  auto f = Split(d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u-%s-%04d", f.d, kMonths[f.m - 1], f.y);
  return buf;
}

int64_t UnixSeconds(Day d) { return duration_cast<seconds>(d.time_since_epoch()).count(); }

Day Today() { return floor<days>(system_clock::now()); }

bool IsTradingDay(Market market, Day d) {
  weekday wd(d);
  if (wd == Saturday || wd == Sunday) return false;
  auto f = Split(d);
  auto is = [&](unsigned m, unsigned day) { return f.m == m && f.d == day; };
  switch (market) {
    case Market::kIndia:
      return !(is(1, 26) || is(8, 15) || is(10, 2));
    case Market::kUS:
      return !(is(1, 1) || is(7, 4) || is(12, 25));
    case Market::kForex:
      return !(is(1, 1) || is(12, 25));
  }
  return true;
}

uint64_t Hash(std::string_view text) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

namespace {

// splitmix64: tiny, fast and fully specified, so every build draws the same.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  // Uniform in (0, 1].
  double Uniform() { return static_cast<double>((Next() >> 11) + 1) * 0x1.0p-53; }
  // Box-Muller: two uniform draws make one standard normal value. Uniform excludes 0, so the
  // logarithm stays finite.
  double Normal() {
    double u1 = Uniform(), u2 = Uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
  }

 private:
  uint64_t state_;
};

const Day kAnchor = MakeDay(2025, 1, 1);

}  // namespace

std::vector<Point> Generate(const Walk& walk, Day last) {
  Day stop = walk.end ? std::min(*walk.end, last) : last;
  // Walk on to the anchor even when the series stops earlier: the pinning needs the noise there,
  // or old values would change with last.
  Day through = std::max(stop, kAnchor);
  Random random(Hash(walk.seed));
  const double step = std::sqrt(1.0 / 252.0);

  struct Raw {
    Day day;
    double years, noise;
  };
  std::vector<Raw> raw;
  double noise = 0;
  bool first = true;
  for (Day d = walk.start; d <= through; d += days(1)) {
    if (!IsTradingDay(walk.market, d)) continue;
    // The first trading day draws nothing, so the noise starts at zero.
    if (!first) noise += random.Normal() * step;
    first = false;
    raw.push_back({d, (d - walk.start).count() / 365.25, noise});
  }

  // Ends on the last trading day up to the anchor: 1 January 2025 for India, 31 December 2024 for
  // the other markets. A series that starts later keeps zeros and is not pinned.
  double anchorYears = 0, anchorNoise = 0;
  for (const Raw& r : raw) {
    if (r.day > kAnchor) break;
    anchorYears = r.years;
    anchorNoise = r.noise;
  }

  std::vector<Point> out;
  const double drift = std::log(1 + walk.growth);
  for (const Raw& r : raw) {
    if (r.day > stop) break;
    // Removes a growing share of the anchor noise: with 0.4 at 10 years, 0.2 goes at year 5 and
    // the full 0.4 from year 10 on. At the anchor only growth is left.
    double pinned = anchorYears > 0 ? anchorNoise * std::min(r.years / anchorYears, 1.0) : 0;
    double log = drift * r.years + walk.volatility * (r.noise - pinned);
    out.push_back({r.day, walk.startValue * std::exp(log)});
  }
  return out;
}

}  // namespace movra::marketsim
