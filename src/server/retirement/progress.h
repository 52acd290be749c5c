// Retirement progress: the market value of the savings accounts today and
// day by day, the yearly expense (configured, or estimated from the last two
// years of the journal) and the safe withdrawal rate, from which the browser
// derives the corpus to aim for.
#pragma once

#include <httplib.h>

#include <string>
#include <vector>

#include "accounting/accounting.h"
#include "db/db.h"
#include "json/json.h"
#include "utils/time.h"

namespace movra::server::retirement {

// The `retirement` entry; a missing key or an empty list keeps its default.
struct RetirementConfig {
  double SWR = 4;             // percent a year
  double YearlyExpenses = 0;  // 0 or less: estimated from the journal
  std::vector<std::string> Expenses{"Expenses:*"};
  std::vector<std::string> Savings{"Assets:*"};
};

struct RetirementProgress {
  std::vector<accounting::Point> SavingsTimeline;  // null in JSON when it has no day
  double SavingsTotal = 0;
  double SWR = 0;
  double YearlyExpense = 0;
};

RetirementConfig LoadConfig();

RetirementProgress GetRetirementProgress(db::Database& db);

// Half the expenses of the two years before the current month began, the
// first day of the current month included.
double calculateAverageExpense(db::Database& db, const RetirementConfig& config, const Time& now);

bool WriteJSON(json::Writer& w, const RetirementProgress& progress);

}  // namespace movra::server::retirement

namespace movra::server {

// GET "/api/retirement/progress".
void RegisterRetirementRoutes(httplib::Server& srv, db::DB db);

}  // namespace movra::server
