// The financial-year calendar (1 April to 31 March) and the grouping of
// postings by month and by financial year. Calendar fields are read in the
// date's own zone; boundaries are midnight UTC of the day they name.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/time.h"

namespace movra::utils {

// The key label of the financial year containing date: 2023-24, 2008-9.
std::string FY(const Time& date);
// The label shown to users: 2023 - 24.
std::string FYHuman(const Time& date);
// The starting year of a financial-year label however its end is written:
// 2008-9, 2008-09, 2008 - 9 and 2008-2009 all give 2008. Nothing for text
// that names no financial year (an end that does not follow the start).
std::optional<int> FYStartYear(std::string_view label);

Time BeginningOfMonth(const Time& date);
// The start of the last day of the month.
Time EndOfMonth(const Time& date);
// 1 April that opens the financial year of date.
Time BeginningOfFinancialYear(const Time& date);
// The start of 31 March that closes it.
Time EndOfFinancialYear(const Time& date);

// start <= date <= end, as instants.
bool IsWithDate(const Time& date, const Time& start, const Time& end);

// Midnight UTC of the date's calendar day.
Time ToDate(const Time& date);

// The month's key: 2023-04.
std::string MonthKey(const Time& date);

// Records with a Date (postings) by month (2023-04) and by financial year
// (2023 - 24), each list in input order.
template <class T>
std::map<std::string, std::vector<T>> GroupByMonth(const std::vector<T>& items) {
  std::map<std::string, std::vector<T>> groups;
  for (const auto& item : items) groups[MonthKey(item.Date)].push_back(item);
  return groups;
}
template <class T>
std::map<std::string, std::vector<T>> GroupByFY(const std::vector<T>& items) {
  std::map<std::string, std::vector<T>> groups;
  for (const auto& item : items) groups[FYHuman(item.Date)].push_back(item);
  return groups;
}

}  // namespace movra::utils
