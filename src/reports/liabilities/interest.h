// The interest page: per loan account, money drawn, money repaid (interest
// included) and the interest paid, day by day, with the loan's APR.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/json.h"
#include "model/posting/posting.h"
#include "service/xirr.h"
#include "snapshot/snapshot.h"
#include "utils/time.h"

namespace movra::reports::liabilities {

// One day of a loan's series, sums up to and including the day.
struct Overview {
  Time Date;
  double DrawnAmount = 0;
  double RepaidAmount = 0;    // interest included
  double InterestAmount = 0;  // repaid + balance - drawn
};

struct Interest {
  std::string Account;  // the liability account
  std::optional<std::vector<Overview>> OverviewTimeline;
  double APR = 0;
  service::RateStatus RateStatus = service::RateStatus::Found;  // of the rate beside it
};

struct InterestReport {
  std::optional<std::vector<Interest>> InterestTimelineBreakdown;  // null without loans
};

// One entry per liability account, by account name. The interest of
// Liabilities:X is what is booked to Expenses:Interest:X exactly.
InterestReport GetInterest(const snapshot::Snapshot& snapshot, const Time& now);

// One point a day from the earliest posting's date while the day is before
// now; the series ends early on the first day after the last posting on
// which less than 0.01 is owed either way. No postings give no list.
// The postings are pointers into lists that outlive the call.
std::optional<std::vector<Overview>> ComputeOverviewTimeline(const snapshot::Snapshot& snapshot,
                                                             std::vector<const Posting*> postings,
                                                             const Time& now);

bool WriteJSON(json::Writer& w, const Overview& o);
bool WriteJSON(json::Writer& w, const Interest& i);
bool WriteJSON(json::Writer& w, const InterestReport& report);

}  // namespace movra::reports::liabilities
