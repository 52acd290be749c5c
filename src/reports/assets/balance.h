// The asset balance: money put in, money taken out, today's market value,
// units held and XIRR of every asset account and of every parent account.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "json/json.h"
#include "model/posting/posting.h"
#include "service/xirr.h"
#include "snapshot/snapshot.h"
#include "utils/time.h"

namespace movra::reports::assets {

struct AssetBreakdown {
  std::string Group;  // account name or parent-account prefix
  double InvestmentAmount = 0;
  double WithdrawalAmount = 0;  // positive
  double MarketAmount = 0;
  double BalanceUnits = 0;  // 0 for a group that holds no postings directly
  double LatestPrice = 0;   // always 0
  double XIRR = 0;
  service::RateStatus RateStatus = service::RateStatus::Found;  // of the rate beside it
};

struct BalanceReport {
  std::map<std::string, AssetBreakdown> AssetBreakdowns;
};

BalanceReport GetBalance(const snapshot::Snapshot& snapshot, const Time& now);

// Every prefix of every account is a group. Postings on Assets:Checking
// itself count in the market value but not in investment or withdrawal.
// The postings carry their MarketAmount and come in query order.
std::map<std::string, AssetBreakdown> ComputeBreakdown(const snapshot::Snapshot& snapshot,
                                                       const std::vector<Posting>& postings,
                                                       const Time& now);

bool WriteJSON(json::Writer& w, const AssetBreakdown& b);
bool WriteJSON(json::Writer& w, const BalanceReport& report);

}  // namespace movra::reports::assets
