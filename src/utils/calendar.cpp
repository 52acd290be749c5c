#include "utils/calendar.h"

#include <fmt/format.h>

namespace movra::utils {
namespace {

int startYear(const Time& date) { return date.Month() >= 4 ? date.Year() : date.Year() - 1; }

}  // namespace

std::string FY(const Time& date) {
  int y = startYear(date);
  return fmt::format("{}-{}", y, (y + 1) % 100);
}

std::string FYHuman(const Time& date) {
  int y = startYear(date);
  return fmt::format("{} - {}", y, (y + 1) % 100);
}

Time ToDate(const Time& date) { return Time::Date(date.Year(), date.Month(), date.Day()); }

Time BeginningOfMonth(const Time& date) { return ToDate(date.AddDate(0, 0, 1 - date.Day())); }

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
