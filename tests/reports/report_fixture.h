// Shared by the report tests: a generated household journal of about three
// years ending today and the daily series computed the slow way (every past
// posting valued on every day).
#pragma once

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "service/interest.h"
#include "service/price.h"
#include "support/ledger.h"

namespace movra::testing {

inline Time Today() {
  Time now = Time::Now().UTC();
  return Time::Date(now.Year(), now.Month(), now.Day());
}

inline Time DaysAgo(int days) { return Today().AddDate(0, 0, -days); }

// Rounds like a journal: amounts to paise, units to thousandths.
inline double Paise(double x) { return std::round(x * 100) / 100; }
inline double Units(double x) { return std::round(x * 1000) / 1000; }

struct GeneratedJournal {
  std::vector<Posting> postings;
  std::map<std::string, std::vector<Price>> prices;  // by code
};

// Salary into Assets:Checking, spending, monthly purchases of a fetched fund
// (FUNDA, priced daily from its second month, with one bad price of 0), a
// journal-only fund (FUNDB) sold out after a year and a half, gold priced
// weekly from its third month, a deposit and a savings account earning
// interest, a home loan repaid by EMIs, a car loan repaid in full, a loan in
// USD, and one purchase dated after today.
inline GeneratedJournal GenerateJournal(int days = 3 * 365) {
  GeneratedJournal j;
  std::mt19937_64 rnd(20240401);
  std::uniform_real_distribution<double> unit(0, 1);
  auto add = [&](const Time& d, const std::string& payee, const std::string& account,
                 const std::string& commodity, double quantity, double amount) {
    j.postings.push_back(MakePosting(d, account, commodity, quantity, amount, payee));
  };
  auto inr = [&](const Time& d, const std::string& payee, const std::string& account,
                 double amount) { add(d, payee, account, "INR", amount, amount); };

  Time start = DaysAgo(days);
  double priceA = 50, priceB = 20, gold = 4000, usd = 75;
  double unitsA = 0, unitsB = 0;
  double homeloan = 2'000'000, carloan = 0;
  auto& pricesA = j.prices["A"];
  auto& pricesG = j.prices["G"];
  auto& pricesU = j.prices["U"];

  inr(start, "Opening", "Assets:Checking", 500000);
  inr(start, "Opening", "Equity:Opening", -500000);
  inr(start, "Home loan", "Liabilities:Homeloan", -homeloan);
  inr(start, "Home loan", "Assets:House", homeloan);

  for (int i = 0; i <= days; ++i) {
    Time d = start.AddDate(0, 0, i);
    int dom = d.Day();
    priceA *= 1 + (unit(rnd) - 0.47) * 0.02;
    priceB *= 1 + (unit(rnd) - 0.47) * 0.02;
    gold *= 1 + (unit(rnd) - 0.48) * 0.01;
    usd *= 1 + (unit(rnd) - 0.5) * 0.004;
    if (i >= 30) pricesA.push_back(MakePrice(d, "FUNDA", i == 400 ? 0 : Paise(priceA), "A"));
    if (i >= 60 && i % 7 == 0) pricesG.push_back(MakePrice(d, "GOLD", Paise(gold), "G"));
    if (i % 30 == 0) pricesU.push_back(MakePrice(d, "USD", Paise(usd), "U"));

    if (dom == 1) {
      inr(d, "Salary", "Assets:Checking", 120000);
      inr(d, "Salary", "Income:Salary:Acme", -120000);
    }
    if (i % 3 == 1) {
      double spent = Paise(100 + unit(rnd) * 1900);
      inr(d, "Shop", "Expenses:Food", spent);
      inr(d, "Shop", "Assets:Checking", -spent);
    }
    if (dom == 5) {
      double units = Units(10000 / priceA);
      unitsA += units;
      add(d, "SIP A", "Assets:Equity:FUNDA", "FUNDA", units, 10000);
      inr(d, "SIP A", "Assets:Checking", -10000);
    }
    if (dom == 20 && d.Month() % 4 == 0 && unitsA > 0) {
      double units = Units(unitsA * 0.2), amount = Paise(units * priceA);
      unitsA -= units;
      add(d, "Sell A", "Assets:Equity:FUNDA", "FUNDA", -units, -amount);
      inr(d, "Sell A", "Assets:Checking", amount);
    }
    if (dom == 7 && i < 540) {
      double units = Units(5000 / priceB);
      unitsB += units;
      add(d, "Buy B", "Assets:Equity:FUNDB", "FUNDB", units, Paise(units * priceB));
      inr(d, "Buy B", "Assets:Checking", -Paise(units * priceB));
    }
    if (i == 545) {
      double amount = Paise(unitsB * priceB);
      add(d, "Sell B", "Assets:Equity:FUNDB", "FUNDB", -unitsB, -amount);
      inr(d, "Sell B", "Assets:Checking", amount);
      unitsB = 0;
    }
    if (dom == 10) {
      add(d, "Gold", "Assets:Gold", "GOLD", 2, Paise(2 * gold));
      inr(d, "Gold", "Assets:Checking", -Paise(2 * gold));
    }
    if (i == 10) {
      inr(d, "FD", "Assets:Bank:FD", 50000);
      inr(d, "FD", "Assets:Checking", -50000);
    }
    if (i > 10 && i % 91 == 0) {
      // The deposit's interest, and a transfer into it that only looks alike.
      inr(d, "FD interest", "Income:Interest:Bank", -900);
      inr(d, "FD interest", "Assets:Bank:FD", 900);
      inr(d, "Top up", "Assets:Bank:FD", 900);
      inr(d, "Top up", "Assets:Checking", -900);
    }
    if (dom == 28) {
      inr(d, "Savings", "Assets:Checking:Savings", 2000);
      inr(d, "Savings", "Assets:Checking", -2000);
      double interest = Paise(100 + i * 0.5);
      inr(d, "Savings interest", "Assets:Checking:Savings", interest);
      inr(d, "Savings interest", "Income:Interest:Savings", -interest);
    }
    if (dom == 15 && homeloan > 0) {
      double interest = Paise(homeloan * 0.0075), principal = Paise(25000 - interest);
      homeloan -= principal;
      inr(d, "EMI", "Liabilities:Homeloan", principal);
      inr(d, "EMI", "Expenses:Interest:Homeloan", interest);
      inr(d, "EMI", "Assets:Checking", -25000);
    }
    if (i == 20) {
      carloan = 300000;
      inr(d, "Car", "Liabilities:CarLoan", -carloan);
      inr(d, "Car", "Assets:Car", carloan);
    }
    if (i > 20 && dom == 25 && carloan > 0) {
      double interest = Paise(carloan * 0.01), principal = std::min(carloan, 30000.0);
      carloan -= principal;
      inr(d, "Car EMI", "Liabilities:CarLoan", principal);
      inr(d, "Car EMI", "Expenses:Interest:CarLoan", interest);
      inr(d, "Car EMI", "Assets:Checking", -(principal + interest));
    }
    if (i == 100) {
      add(d, "Forex loan", "Liabilities:Forex", "USD", -100, -Paise(100 * usd));
      inr(d, "Forex loan", "Assets:Checking", Paise(100 * usd));
    }
    if (i == 700) {
      add(d, "Forex repaid", "Liabilities:Forex", "USD", 100, Paise(100 * usd));
      inr(d, "Forex repaid", "Assets:Checking", -Paise(100 * usd));
    }
  }
  Time later = Today().AddDate(0, 0, 3);
  add(later, "SIP A", "Assets:Equity:FUNDA", "FUNDA", 10, 1000);
  inr(later, "SIP A", "Assets:Checking", -1000);
  // The query's order: by date, then amount descending.
  std::stable_sort(j.postings.begin(), j.postings.end(), [](const Posting& a, const Posting& b) {
    if (a.Date != b.Date) return a.Date < b.Date;
    return a.Amount > b.Amount;
  });
  return j;
}

// Into a Ledger or a LedgerDB.
template <class Tables>
void Store(Tables& l, GeneratedJournal j) {
  l.SetPostings(std::move(j.postings));
  for (const auto& [code, prices] : j.prices) l.SetPrices(code, prices);
}

// The postings of accounts that begin with one of the prefixes, in order.
inline std::vector<Posting> Select(const std::vector<Posting>& postings,
                                   const std::vector<std::string>& prefixes) {
  std::vector<Posting> out;
  for (const auto& p : postings)
    for (const auto& prefix : prefixes)
      if (p.Account.starts_with(prefix)) {
        out.push_back(p);
        break;
      }
  return out;
}

// One day of either kind of series, for comparisons.
struct DayPoint {
  Time date;
  double a = 0, b = 0, c = 0;
};

// The overview series as defined: every past posting is tested and valued
// again on every day.
inline std::vector<DayPoint> ReferenceOverviewTimeline(const snapshot::Snapshot& snapshot,
                                                       const std::vector<Posting>& postings,
                                                       const Time& now) {
  std::vector<DayPoint> points;
  if (postings.empty()) return points;
  std::vector<const Posting*> past;
  size_t cursor = 0;
  for (Time d = postings.front().Date; d < now; d = d.AddDate(0, 0, 1)) {
    while (cursor < postings.size() && postings[cursor].Date <= d)
      past.push_back(&postings[cursor++]);
    double investment = 0, withdrawal = 0, balance = 0;
    for (const Posting* p : past) {
      bool interest = service::IsInterest(*snapshot.interest, *p);
      if (p->Amount > 0 && !interest) investment += p->Amount;
      if (p->Amount < 0 && !interest) withdrawal += -p->Amount;
      balance += interest ? p->Amount : service::GetMarketPrice(*snapshot.prices, *p, d);
    }
    points.push_back({d, investment, withdrawal, (withdrawal + balance) - investment});
    if (cursor == postings.size() && std::fabs(balance) < 0.01) break;
  }
  return points;
}

// The liabilities series as defined.
inline std::vector<DayPoint> ReferenceLiabilityTimeline(const snapshot::Snapshot& snapshot,
                                                        std::vector<Posting> postings,
                                                        const Time& now) {
  std::stable_sort(postings.begin(), postings.end(),
                   [](const Posting& a, const Posting& b) { return a.Date < b.Date; });
  std::vector<DayPoint> points;
  if (postings.empty()) return points;
  std::vector<const Posting*> past;
  size_t cursor = 0;
  for (Time d = postings.front().Date; d < now; d = d.AddDate(0, 0, 1)) {
    while (cursor < postings.size() && postings[cursor].Date <= d)
      past.push_back(&postings[cursor++]);
    double drawn = 0, repaid = 0, balance = 0;
    for (const Posting* p : past) {
      bool interest = service::IsInterest(*snapshot.interest, *p);
      if (p->Amount <= 0 && !interest) drawn += -p->Amount;
      if (p->Amount >= 0) repaid += p->Amount;
      if (!interest) balance += -service::GetMarketPrice(*snapshot.prices, *p, d);
    }
    points.push_back({d, drawn, repaid, (repaid + balance) - drawn});
    if (cursor == postings.size() && std::fabs(balance) < 0.01) break;
  }
  return points;
}

// Equal up to a relative 1e-9 of the larger magnitude (1 at least).
inline ::testing::AssertionResult Close(double expected, double actual) {
  double scale = std::max({1.0, std::fabs(expected), std::fabs(actual)});
  if (std::fabs(expected - actual) <= 1e-9 * scale) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << expected << " vs " << actual;
}

template <class Point, class... Fields>
void ExpectSameSeries(const std::vector<DayPoint>& expected, const std::vector<Point>& actual,
                      const std::string& what, Fields... fields) {
  ASSERT_EQ(expected.size(), actual.size()) << what;
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(expected[i].date, actual[i].Date) << what << " day " << i;
    double want[] = {expected[i].a, expected[i].b, expected[i].c};
    double got[] = {actual[i].*fields...};
    for (size_t f = 0; f < sizeof...(Fields); ++f)
      ASSERT_TRUE(Close(want[f], got[f])) << what << " day " << i << " field " << f;
  }
}

// The member names of a JSON object, in order.
inline std::vector<std::string> MemberNames(const rapidjson::Value& v) {
  std::vector<std::string> names;
  if (!v.IsObject()) return names;
  for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) names.push_back(it->name.GetString());
  return names;
}

}  // namespace movra::testing
