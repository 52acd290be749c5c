#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

#include "service/interest.h"
#include "service/xirr.h"
#include "support/ledger.h"

namespace movra::service {
namespace {

using testing::Ledger;
using testing::MakePosting;

Posting withMarket(Posting p, double market) {
  p.MarketAmount = market;
  return p;
}

TEST(XIRR, ExamplesOfInvestments) {
  Ledger l;
  Time now = Time::Now();
  Time fourYearsAgo = now.Add(-std::chrono::hours(24 * 1461));
  Posting bought = MakePosting(fourYearsAgo, "Assets:Equity:NIFTY", "NIFTY", 10, 1000);

  EXPECT_NEAR(XIRR(*l.snapshot().interest, {withMarket(bought, 1464.10)}, Time::Now()), 10, 1e-4);

  // Bought and sold at the same price, nothing left.
  Posting sold = MakePosting(now.AddDate(-1, 0, 0), "Assets:Equity:NIFTY", "NIFTY", -10, -1000);
  EXPECT_NEAR(XIRR(*l.snapshot().interest, {bought, sold}, Time::Now()), 0, 1e-3);

  // Only money put in and nothing to show: no rate.
  EXPECT_EQ(XIRR(*l.snapshot().interest, {bought, bought}, Time::Now()), 0);
  EXPECT_EQ(XIRR(*l.snapshot().interest, {}, Time::Now()), 0);

  // Assets:Checking gives neither a flow nor market value; a sub-account does.
  Posting checking =
      withMarket(MakePosting(fourYearsAgo, "Assets:Checking", "INR", 5000, 5000), 5000);
  EXPECT_NEAR(XIRR(*l.snapshot().interest, {withMarket(bought, 1464.10), checking}, Time::Now()),
              10, 1e-4);
  Posting savings = checking;
  savings.Account = "Assets:Checking:Savings";
  savings.MarketAmount = 5000 * 1.1 * 1.1 * 1.1 * 1.1;
  EXPECT_NEAR(XIRR(*l.snapshot().interest, {withMarket(bought, 1464.10), savings}, Time::Now()), 10,
              1e-4);
}

TEST(XIRR, InterestReceivedIsNoFlow) {
  Ledger l;
  Time now = Time::Now();
  Time start = now.AddDate(-2, 0, 0);
  Time paid = Time::Date(now.Year() - 1, 6, 30);
  l.SetPostings({MakePosting(paid, "Income:Interest:Bank", "INR", -100, -100, "Bank"),
                 MakePosting(paid, "Assets:Debt:FD", "INR", 100, 100, "Bank")});
  Posting deposit = MakePosting(start, "Assets:Debt:FD", "INR", 1000, 1000, "Bank");
  Posting interest = MakePosting(paid, "Assets:Debt:FD", "INR", 100, 100, "Bank");
  // The interest raises the value but puts no money in: a positive return.
  double rate = XIRR(*l.snapshot().interest, {withMarket(deposit, 1000), withMarket(interest, 100)},
                     Time::Now());
  EXPECT_GT(rate, 4.8);
  EXPECT_LT(rate, 4.9);
  Posting notInterest = interest;
  notInterest.Payee = "Someone";
  EXPECT_NEAR(XIRR(*l.snapshot().interest,
                   {withMarket(deposit, 1000), withMarket(notInterest, 100)}, Time::Now()),
              0, 1e-3);
}

TEST(APR, LoanAtNoCost) {
  Ledger l;
  Posting drawn = withMarket(
      MakePosting(Time::Now().AddDate(-1, 0, 0), "Liabilities:Loan", "INR", -1000, -1000), -1000);
  EXPECT_NEAR(APR({drawn}, Time::Now()), 0, 1e-3);
  // The opposite sign to XIRR: flows of -1000 and +900 a year apart.
  drawn.MarketAmount = -900;
  EXPECT_NEAR(APR({drawn}, Time::Now()), 10, 0.05);
  EXPECT_EQ(APR({}, Time::Now()), 0);
}

TEST(SolveGrowthFactor, BisectionEdges) {
  Time t0 = Time::Date(2020, 1, 1);
  // A single flow of zero is zero everywhere.
  EXPECT_FALSE(SolveGrowthFactor({{t0, 0}}).ok());
  EXPECT_EQ(SolveGrowthFactor({{t0, 0}}).message(), "xirr cannot be calculated");
  // A growth of a million-fold in a year lies outside the interval.
  EXPECT_FALSE(SolveGrowthFactor({{t0, -1}, {t0.AddDate(1, 0, 0), 2'000'000}}).ok());
  // Days are whole days: half a day more changes nothing.
  auto exact = SolveGrowthFactor({{t0, -1000}, {Time::Date(2024, 1, 1), 1464.10}});
  auto later = SolveGrowthFactor(
      {{t0, -1000}, {Time::Date(2024, 1, 1).Add(std::chrono::hours(23)), 1464.10}});
  ASSERT_TRUE(exact.ok());
  EXPECT_EQ(exact.value, later.value);
  EXPECT_NEAR(exact.value, 1.1, 1e-6);
  // Amounts so large that the value never gets within 0.001 of zero still
  // give an answer.
  auto huge = SolveGrowthFactor({{t0, -3e17}, {t0.AddDate(3, 0, 0), 4.1e17}});
  ASSERT_TRUE(huge.ok());
  EXPECT_NEAR(huge.value, std::pow(4.1 / 3, 365.25 / 1096), 1e-9);
}

// The bisection as plainly stated, with pow per flow.
double referenceGrowth(const std::vector<CashFlow>& flows) {
  Time earliest = flows[0].Date;
  for (const auto& f : flows) earliest = std::min(earliest, f.Date);
  auto npv = [&](double x) {
    double sum = 0;
    for (const auto& f : flows)
      sum +=
          f.Amount *
          std::pow(
              x, -double(std::chrono::duration_cast<std::chrono::days>(f.Date - earliest).count()) /
                     365.25);
    return sum;
  };
  double lo = 0.001, hi = 1e6, atLow = npv(lo);
  for (int i = 0; i < 200; ++i) {
    double mid = (lo + hi) / 2, atMid = npv(mid);
    if (std::signbit(atMid) != std::signbit(atLow)) {
      hi = mid;
    } else {
      lo = mid;
      atLow = atMid;
    }
    if (std::fabs(atMid) <= 0.001) break;
  }
  return (lo + hi) / 2;
}

TEST(SolveGrowthFactor, AgreesWithThePlainBisectionOnIrregularFlows) {
  std::mt19937 rng(11);
  Time start = Time::Date(2014, 1, 1);
  for (int round = 0; round < 5; ++round) {
    std::vector<CashFlow> flows = {{start, -100000}};
    int day = 1;
    double invested = 100000;
    for (int i = 0; i < 600; ++i) {
      // Mostly small gaps, some long ones, some flows on the same day and
      // some out of order.
      unsigned r = rng() % 10;
      day += r < 6 ? int(rng() % 5) : r < 9 ? int(rng() % 10) : int(rng() % 120);
      double a = std::uniform_real_distribution<>(-20000, 50000)(rng);
      invested += a;
      flows.push_back({start.AddDate(0, 0, day).Add(std::chrono::hours(rng() % 24)), -a});
    }
    std::shuffle(flows.begin(), flows.end(), rng);
    flows.push_back({start.AddDate(0, 0, day + 30), invested * (1.2 + 0.3 * round)});
    auto fast = SolveGrowthFactor(flows);
    ASSERT_TRUE(fast.ok());
    EXPECT_NEAR(fast.value, referenceGrowth(flows), 1e-9) << round;
  }
}

}  // namespace
}  // namespace movra::service
