// The overview: net worth and net investment day by day since the first asset
// or liability posting, and the overall XIRR. Its daily series is shared with
// the gain report.
#pragma once

#include <optional>
#include <vector>

#include "json/json.h"
#include "model/posting/posting.h"
#include "service/xirr.h"
#include "snapshot/snapshot.h"
#include "utils/time.h"

namespace movra::reports {

// One day of a series: the sums over every non-interest posting dated on or
// before the day, and what the postings are worth beyond them.
struct Overview {
  Time Date;
  double InvestmentAmount = 0;  // positive amounts
  double WithdrawalAmount = 0;  // magnitudes of negative amounts
  double GainAmount = 0;        // value on the day + withdrawal - investment
};

struct OverviewReport {
  std::optional<std::vector<Overview>> OverviewTimeline;  // null without postings
  double XIRR = 0;
  service::RateStatus RateStatus = service::RateStatus::Found;  // of the rate beside it
};

OverviewReport GetOverview(const snapshot::Snapshot& snapshot, const Time& now);

// One point a day from the first posting's date while the day is before now;
// the series ends early on the first day after the last posting on which the
// holdings are worth less than 0.01 either way. The postings come in
// ascending date order. No postings give no list.
std::optional<std::vector<Overview>> ComputeOverviewTimeline(const snapshot::Snapshot& snapshot,
                                                             const std::vector<Posting>& postings,
                                                             const Time& now);

bool WriteJSON(json::Writer& w, const Overview& o);
bool WriteJSON(json::Writer& w, const std::optional<std::vector<Overview>>& timeline);
bool WriteJSON(json::Writer& w, const OverviewReport& report);

}  // namespace movra::reports
