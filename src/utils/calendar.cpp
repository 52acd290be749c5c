/*
 * Derives financial-year labels, month keys and period boundaries from a date. The boundary
 * functions build on each other, and lean on AddDate to carry days and months that fall out of
 * range.
 */
#include "utils/calendar.h"

#include <fmt/format.h>

namespace movra::utils {
namespace {

// January to March belong to the year that began the April before: 15 February 2024 gives 2023.
int startYear(const Time& date) { return date.Month() >= 4 ? date.Year() : date.Year() - 1; }

}  // namespace

std::string FY(const Time& date) {
  int y = startYear(date);
  // The end is not zero-padded: 2008 gives 2008-9, and 1999 gives 1999-0.
  return fmt::format("{}-{}", y, (y + 1) % 100);
}

std::string FYHuman(const Time& date) {
  int y = startYear(date);
  return fmt::format("{} - {}", y, (y + 1) % 100);
}

std::optional<int> FYStartYear(std::string_view label) {
  // Takes at most four digits and returns how many it read; a fifth stays in the text and makes
  // the label fail.
  auto digits = [&](size_t& at, int& value) {
    size_t from = at;
    value = 0;
    while (at < label.size() && at - from < 4 && label[at] >= '0' && label[at] <= '9')
      value = value * 10 + (label[at++] - '0');
    return at - from;
  };
  auto blanks = [&](size_t& at) {
    while (at < label.size() && label[at] == ' ') ++at;
  };
  size_t at = 0;
  int start = 0, end = 0;
  blanks(at);
  if (digits(at, start) != 4) return std::nullopt;
  blanks(at);
  if (at == label.size() || label[at++] != '-') return std::nullopt;
  blanks(at);
  size_t width = digits(at, end);
  blanks(at);
  if (width == 0 || at != label.size()) return std::nullopt;
  // A short end is compared within its century, so 1999-00 matches 2000 % 100 = 0.
  int modulus = width == 4 ? 10000 : 100;
  if (end != (start + 1) % modulus) return std::nullopt;
  return start;
}

Time ToDate(const Time& date) { return Time::Date(date.Year(), date.Month(), date.Day()); }

Time BeginningOfMonth(const Time& date) { return ToDate(date.AddDate(0, 0, 1 - date.Day())); }

// Day 0 of the next month is the last day of this one: 15 February 2024 becomes 0 March, which is
// 29 February.
Time EndOfMonth(const Time& date) { return ToDate(date.AddDate(0, 1, -date.Day())); }

Time BeginningOfFinancialYear(const Time& date) {
  Time first = BeginningOfMonth(date);
  int month = first.Month();
  if (month >= 4) return first.AddDate(0, 4 - month, 0);
  return first.AddDate(-1, 4 - month, 0);
}

Time EndOfFinancialYear(const Time& date) {
  return EndOfMonth(BeginningOfFinancialYear(date).AddDate(0, 11, 0));
}

bool IsWithDate(const Time& date, const Time& start, const Time& end) {
  return start <= date && date <= end;
}

std::string MonthKey(const Time& date) {
  return fmt::format("{:04d}-{:02d}", date.Year(), date.Month());
}

}  // namespace movra::utils
