// The liability balance: money drawn, repaid and owed, the interest paid and
// the APR of every liability account and of every parent account.
#pragma once

#include <httplib.h>

#include <map>
#include <string>
#include <vector>

#include "db/db.h"
#include "json/json.h"
#include "model/posting/posting.h"

namespace movra::server::liabilities {

struct AssetBreakdown {
  std::string Group;  // account name or parent-account prefix
  double DrawnAmount = 0;
  double RepaidAmount = 0;    // interest included
  double InterestAmount = 0;  // repaid + balance - drawn
  double BalanceAmount = 0;   // positive while owing
  double APR = 0;
};

struct BalanceReport {
  std::map<std::string, AssetBreakdown> LiabilityBreakdowns;
};

BalanceReport GetBalance(db::Database& db);

// Groups are the prefixes of the liability accounts. An interest posting on
// Expenses:Interest:X counts in every group that is Liabilities:X or one of
// its parents. The liability postings carry their MarketAmount.
std::map<std::string, AssetBreakdown> computeBreakdown(
    db::Database& db, const std::vector<Posting>& postings,
    const std::vector<Posting>& interestPostings);

bool WriteJSON(json::Writer& w, const AssetBreakdown& b);
bool WriteJSON(json::Writer& w, const BalanceReport& report);

// GET "/api/liabilities/balance".
void RegisterLiabilityBalanceRoutes(httplib::Server& srv, db::DB db);

}  // namespace movra::server::liabilities
