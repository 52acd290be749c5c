// Retirement progress: the market value of the savings accounts today and
// day by day, the yearly expense (configured, or estimated from the last two
// years of the journal) and the safe withdrawal rate, from which the browser
// derives the corpus to aim for.
#pragma once

#include <string>
#include <vector>

#include "accounting/accounting.h"
#include "config/config.h"
#include "json/json.h"
#include "snapshot/snapshot.h"
#include "utils/time.h"

namespace movra::reports::retirement {

// The `retirement` entry; a missing key or an empty list keeps its default.
using RetirementConfig = config::Retirement;

struct RetirementProgress {
  std::vector<accounting::Point> SavingsTimeline;  // null in JSON when it has no day
  double SavingsTotal = 0;
  double SWR = 0;
  double YearlyExpense = 0;
};

RetirementConfig LoadConfig(const config::Config& settings);

RetirementProgress GetRetirementProgress(const snapshot::Snapshot& snapshot, const Time& now);

// Half the expenses of the two years before the current month began, the
// first day of the current month included.
double CalculateAverageExpense(const snapshot::Snapshot& snapshot, const RetirementConfig& config,
                               const Time& now);

bool WriteJSON(json::Writer& w, const RetirementProgress& progress);

}  // namespace movra::reports::retirement

namespace movra::reports {}  // namespace movra::reports
