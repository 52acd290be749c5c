// The configuration and small journal the allocation tests share: the
// in-memory ones and the route's, which serves them from a store.
#pragma once

#include "support/ledger.h"
#include "utils/calendar.h"

namespace movra::reports::allocation {

inline const Time kToday = utils::ToDate(Time::Now());
inline Time daysAgo(int n) { return kToday.AddDate(0, 0, -n); }

constexpr const char* kConfig =
    "default_currency: INR\n"
    "commodities:\n"
    "  - name: NIFTY\n    type: mutualfund\n    code: 1\n"
    "allocation_targets:\n"
    "  - name: Debt\n    target: 40\n    accounts: ['Assets:Debt:*']\n"
    "  - NAME: Equity\n    Target: 60\n    accounts: ['Assets:Equity:*']\n"
    "  - name: Equity again\n    target: 60\n    accounts: ['Assets:Equity:*']\n"
    "  - name: Everything\n    target: 100\n    accounts: ['Liabilities:*', 'Assets:*']\n";

// Checking receives 5000 and buys 10 NIFTY for 1000; 200 go to the wallet;
// 500 reach a deposit tomorrow. NIFTY is at 150 today, so all assets are
// worth 3300 + 200 + 1500 + 500 = 5500.
template <class Tables>
void StoreSmallJournal(Tables& ledger) {
  using testing::MakePosting;
  using testing::MakePrice;

  ledger.SetPostings({
      MakePosting(daysAgo(10), "Assets:Checking", "INR", 5000, 5000),
      MakePosting(daysAgo(10), "Income:Salary", "INR", -5000, -5000),
      MakePosting(daysAgo(10), "Assets:Equity:NIFTY", "NIFTY", 10, 1000),
      MakePosting(daysAgo(10), "Assets:Checking", "INR", -1000, -1000),
      MakePosting(daysAgo(5), "Assets:Checking:Wallet", "INR", 200, 200),
      MakePosting(daysAgo(5), "Assets:Checking", "INR", -200, -200),
      MakePosting(kToday.AddDate(0, 0, 1), "Assets:Debt:FD", "INR", 500, 500),
      MakePosting(kToday.AddDate(0, 0, 1), "Assets:Checking", "INR", -500, -500),
  });
  ledger.SetPrices(
      "1", {MakePrice(daysAgo(10), "NIFTY", 100, "1"), MakePrice(daysAgo(3), "NIFTY", 150, "1")});
}

}  // namespace movra::reports::allocation
