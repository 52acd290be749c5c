// A random journal ending today, for tests that compare a report's daily
// series with the day-by-day definition: nested asset accounts, fetched
// prices (one of them 0, one fund priced only from half-way), a commodity
// priced from the journal alone, expenses, and a posting dated tomorrow.
#pragma once

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "model/posting/posting.h"
#include "model/price/price.h"
#include "support/ledger.h"
#include "utils/calendar.h"

namespace movra::testing {

// The codes pair with those in StoreInto. STOCK is left out on purpose of this list, as it has no
// fetched prices.
inline constexpr const char* kRandomJournalCommodities =
    "commodities:\n"
    "  - name: NIFTY\n    type: mutualfund\n    code: 101\n"
    "  - name: PPFAS\n    type: mutualfund\n    code: 102\n";

struct RandomJournal {
  // In date order, with the posting dated tomorrow last.
  std::vector<Posting> postings;
  std::vector<Price> nifty;  // code 101
  std::vector<Price> ppfas;  // code 102

  // Into a Ledger or a LedgerDB.
  template <class Tables>
  void StoreInto(Tables& ledger) {
    ledger.SetPostings(postings);
    ledger.SetPrices("101", nifty);
    ledger.SetPrices("102", ppfas);
  }
};

// The same arguments give the same draws, but dates move with the current day. Adding, removing or
// reordering a draw changes everything generated after it. days must not be negative.
inline RandomJournal MakeRandomJournal(int days, int transactions, unsigned seed) {
  RandomJournal j;
  std::mt19937 rng(seed);
  auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<>(lo, hi)(rng);
  };
  Time today = utils::ToDate(Time::Now());
  Time start = today.AddDate(0, 0, -days);
  // Prices come every third day, so the days between have none of their own. With days = 400 the
  // last falls on day 399, and PPFAS starts on day 201, after some of its purchases may have been
  // made.
  for (int d = 0; d <= days; d += 3) {
    j.nifty.push_back(
        MakePrice(start.AddDate(0, 0, d), "NIFTY", d == 30 ? 0 : uniform(90, 110), "101"));
    if (d >= days / 2)
      j.ppfas.push_back(MakePrice(start.AddDate(0, 0, d), "PPFAS", uniform(40, 60), "102"));
  }
  std::vector<int> txDays(transactions);
  // The modulus is days + 1, so both the start day and today can receive transactions.
  for (auto& d : txDays) d = int(rng() % unsigned(days + 1));
  // Sorting the days first lets the postings be appended already in date order.
  std::sort(txDays.begin(), txDays.end());
  auto add = [&](int day, const std::string& account, const std::string& commodity, double q,
                 double a) {
    j.postings.push_back(MakePosting(start.AddDate(0, 0, day), account, commodity, q, a));
  };
  for (int day : txDays) {
    // The values 0 to 4 have their own case and 5 falls to the default.
    switch (rng() % 6) {
      case 0: {
        double a = uniform(10000, 50000);
        add(day, "Assets:Checking", "INR", a, a);
        add(day, "Income:Salary:Acme", "INR", -a, -a);
        break;
      }
      // The wallet is never topped up, so this nested account only goes further below zero.
      case 1: {
        double a = uniform(100, 3000);
        add(day, "Expenses:Food", "INR", a, a);
        add(day, "Assets:Checking:Wallet", "INR", -a, -a);
        break;
      }
      case 2: {
        // A negative draw is a sale, possibly of more units than are held. The cash leg uses a
        // flat 100 a unit, so the legs need not balance: 10 units at 95 post 950 against -1000.
        double q = uniform(-5, 20);
        add(day, "Assets:Equity:NIFTY", "NIFTY", q, q * uniform(90, 110));
        add(day, "Assets:Checking", "INR", -q * 100, -q * 100);
        break;
      }
      case 3: {
        double q = uniform(1, 30);
        add(day, "Assets:Equity:Funds:PPFAS", "PPFAS", q, q * uniform(40, 60));
        add(day, "Assets:Checking", "INR", -q * 50, -q * 50);
        break;
      }
      case 4: {
        double q = uniform(1, 10);
        // Posted directly to the parent of the fund accounts, which exercises an account holding
        // both its own postings and children.
        add(day, "Assets:Equity", "STOCK", q, q * uniform(200, 300));
        add(day, "Assets:Checking", "INR", -q * 250, -q * 250);
        break;
      }
      default: {
        double a = uniform(1000, 5000);
        add(day, "Assets:Debt:FD", "INR", a, a);
        add(day, "Assets:Checking", "INR", -a, -a);
      }
    }
  }
  // A series that ends today must leave these 700 out.
  Time tomorrow = today.AddDate(0, 0, 1);
  j.postings.push_back(MakePosting(tomorrow, "Assets:Debt:Future", "INR", 700, 700));
  return j;
}

}  // namespace movra::testing
