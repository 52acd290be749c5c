// Deterministic synthetic price series. A series is a seeded random walk over
// the trading days of one market; each trading day consumes one draw from a
// generator seeded by the series' name, so the history up to a day is the
// same whatever "today" is.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace movra::marketsim {

using Day = std::chrono::sys_days;

Day MakeDay(int year, int month, int day);
std::optional<Day> ParseISODay(std::string_view text);  // 2024-06-14
std::string FormatISODay(Day d);                        // 2024-06-14
std::string FormatDMYDay(Day d);                        // 14-06-2024
std::string FormatAMFIDay(Day d);                       // 14-JUN-2024
int64_t UnixSeconds(Day d);
Day Today();  // the current day in UTC

// Whose holidays a series skips besides weekends.
enum class Market { kIndia, kUS, kForex };
bool IsTradingDay(Market market, Day d);

struct Walk {
  std::string seed;  // names the random sequence
  Market market = Market::kIndia;
  Day start;               // first day of the series (the next trading day if not one)
  std::optional<Day> end;  // last day, for schemes that have matured
  double startValue = 10;
  double growth = 0.1;       // mean yearly growth, 0.1 = 10 %
  double volatility = 0.15;  // yearly standard deviation of log returns
};

struct Point {
  Day day;
  double value;
};

// The series from its start to min(end, last), ascending. The noise is pinned
// to zero at a fixed anchor day, so that a series grows by its mean growth
// over the years instead of drifting wherever its seed takes it.
std::vector<Point> Generate(const Walk& walk, Day last);

// FNV-1a; also used for the synthetic identifiers.
uint64_t Hash(std::string_view text);

}  // namespace movra::marketsim
