// What the schedule tests share: sections configured with overlapping
// patterns, a code given twice and one that matches nothing; each year's
// amounts in order.
#pragma once

#include <vector>

#include "reports/schedule_al.h"
#include "utils/time.h"

namespace movra::reports {

inline constexpr const char* kConfig = R"(default_currency: INR
schedule_al:
  - code: bank
    accounts: [Assets:Checking, "Assets:Bank:*"]
  - code: share
    accounts: ["Assets:Equity:*", "Assets:Debt:*"]
  - code: share
    accounts: [Assets:Checking]
  - code: gold
    accounts: ["Assets:Nothing:*"]
  - code: metal
    accounts: [Assets:Gold]
  - code: liability
    accounts: ["Liabilities:*"]
)";

inline Time day(int y, int m, int d) { return Time::Date(y, m, d); }

inline std::vector<double> amounts(const ScheduleAL& year) {
  std::vector<double> out;
  for (const auto& e : year.Entries) out.push_back(e.Amount);
  return out;
}

}  // namespace movra::reports
