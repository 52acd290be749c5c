// The liability balance: money drawn, repaid and owed, the interest paid and
// the APR of every liability account and of every parent account.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "json/json.h"
#include "model/posting/posting.h"
#include "service/xirr.h"
#include "snapshot/snapshot.h"
#include "utils/time.h"

namespace movra::reports::liabilities {

struct AssetBreakdown {
  std::string Group;  // account name or parent-account prefix
  double DrawnAmount = 0;
  double RepaidAmount = 0;    // interest included
  double InterestAmount = 0;  // repaid + balance - drawn
  double BalanceAmount = 0;   // positive while owing
  double APR = 0;
  service::RateStatus RateStatus = service::RateStatus::Found;  // of the rate beside it
};

struct BalanceReport {
  std::map<std::string, AssetBreakdown> LiabilityBreakdowns;
};

BalanceReport GetBalance(const snapshot::Snapshot& snapshot, const Time& now);

// Groups are the prefixes of the liability accounts. An interest posting on
// Expenses:Interest:X counts in every group that is Liabilities:X or one of
// its parents. The liability postings carry their MarketAmount.
std::map<std::string, AssetBreakdown> ComputeBreakdown(const snapshot::Snapshot& snapshot,
                                                       const std::vector<Posting>& postings,
                                                       const std::vector<Posting>& interestPostings,
                                                       const Time& now);

bool WriteJSON(json::Writer& w, const AssetBreakdown& b);
bool WriteJSON(json::Writer& w, const BalanceReport& report);

}  // namespace movra::reports::liabilities
