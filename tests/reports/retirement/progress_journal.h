// The journal the retirement progress tests share: the in-memory ones and
// the route's, which serves it from a store.
#pragma once

#include <string>
#include <vector>

#include "support/ledger.h"
#include "utils/calendar.h"

namespace movra::reports::retirement {

inline const Time kToday = utils::ToDate(Time::Now());
inline Time daysAgo(int n) { return kToday.AddDate(0, 0, -n); }

constexpr const char* kCommodities =
    "default_currency: INR\n"
    "commodities:\n"
    "  - name: NIFTY\n    type: mutualfund\n    code: 1\n";

// Rent of 50000 on the 15th of each of the 24 months before this one, and
// food on both edges of the window and just outside them. Savings: 10000 in
// checking, NIFTY worth 1500 today, a deposit of 2000 and GOLD, which has no
// fetched price, at its cost of 500.
template <class Tables>
void StoreJournal(Tables& ledger) {
  using testing::MakePosting;
  using testing::MakePrice;
  Time end = utils::BeginningOfMonth(Time::Now());
  Time start = end.AddDate(-2, 0, 0);
  std::vector<Posting> postings;
  for (int k = 1; k <= 24; ++k)
    postings.push_back(MakePosting(end.AddDate(0, -k, 14), "Expenses:Rent", "INR", 50000, 50000));
  postings.push_back(MakePosting(end, "Expenses:Food", "INR", 1000, 1000));
  postings.push_back(MakePosting(end.AddDate(0, 0, 1), "Expenses:Food", "INR", 3000, 3000));
  postings.push_back(MakePosting(start, "Expenses:Food", "INR", 100, 100));
  postings.push_back(MakePosting(start.AddDate(0, 0, -1), "Expenses:Food", "INR", 7000, 7000));
  postings.push_back(MakePosting(daysAgo(800), "Assets:Checking", "INR", 10000, 10000));
  postings.push_back(MakePosting(daysAgo(700), "Assets:Equity:NIFTY", "NIFTY", 10, 1000));
  postings.push_back(MakePosting(daysAgo(30), "Assets:Debt:FD", "INR", 2000, 2000));
  postings.push_back(MakePosting(daysAgo(20), "Assets:Equity:GOLD", "GOLD", 5, 500));
  ledger.SetPostings(postings);
  ledger.SetPrices(
      "1", {MakePrice(daysAgo(800), "NIFTY", 100, "1"), MakePrice(daysAgo(10), "NIFTY", 150, "1")});
}

}  // namespace movra::reports::retirement
