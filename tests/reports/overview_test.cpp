/*
 * Checks the daily overview series: what was invested, withdrawn and gained up to each day. Small
 * journals fix the first and last day, the effect of interest and the price used on a given day.
 * The last test runs a long generated journal through ComputeOverviewTimeline and compares it with
 * a reference series. Dates count back from today, so the number of points follows from the age of
 * the first posting.
 */
#include "reports/overview.h"

#include <gtest/gtest.h>

#include "report_fixture.h"
#include "support/captured_log.h"
#include "support/ledger.h"

namespace movra::reports {
namespace {

using testing::DaysAgo;
using testing::Ledger;
using testing::MakePosting;
using testing::Today;

TEST(Overview, SeriesEdges) {
  struct Case {
    std::string name;
    std::vector<Posting> postings;
    // The length of the series with its first and last day included; 0 stands for no series at
    // all.
    size_t points;
    Time last;
    double investment, withdrawal, gain;
  };
  // In these cases gain is present worth + withdrawal - investment. Sold out: 0 + 1200 - 1000 =
  // 200. Interest: 1050 + 0 - 1000 = 50, as the credited 50 raises the worth but is not counted as
  // invested. Loan: 0 + 500 - 500 = 0.
  std::vector<Case> cases = {
      {"no postings", {}, 0, {}, 0, 0, 0},
      {"one posting today",
       {MakePosting(Today(), "Assets:Checking", "INR", 100, 100)},
       1,
       Today(),
       100,
       0,
       0},
      // The units are worth nothing once sold: the series ends on that day.
      {"bought and sold out",
       {MakePosting(DaysAgo(30), "Assets:Equity:X", "X", 10, 1000),
        MakePosting(DaysAgo(20), "Assets:Equity:X", "X", -10, -1200)},
       11,
       DaysAgo(20),
       1000,
       1200,
       200},
      {"interest is gain",
       {MakePosting(DaysAgo(10), "Assets:Bank:FD", "INR", 1000, 1000, "Deposit"),
        MakePosting(DaysAgo(5), "Income:Interest:Bank", "INR", -50, -50, "Interest"),
        MakePosting(DaysAgo(5), "Assets:Bank:FD", "INR", 50, 50, "Interest")},
       11,
       Today(),
       1000,
       0,
       50},
      // Drawn and still in the bank: the two sides net to nothing.
      {"a loan is a withdrawal",
       {MakePosting(DaysAgo(2), "Liabilities:Loan", "INR", -500, -500),
        MakePosting(DaysAgo(2), "Assets:Checking", "INR", 500, 500)},
       1,
       DaysAgo(2),
       500,
       500,
       0},
      {"postings after today never enter",
       {MakePosting(DaysAgo(2), "Assets:Checking", "INR", 100, 100),
        MakePosting(Today().AddDate(0, 0, 5), "Assets:Checking", "INR", 900, 900)},
       3,
       Today(),
       100,
       0,
       0},
      // A commodity with no price at all is worth its amount.
      {"no price known",
       {MakePosting(DaysAgo(1), "Assets:Equity:Y", "Y", 0, 300)},
       2,
       Today(),
       300,
       0,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ledger l;
    l.SetPostings(c.postings);
    testing::CapturedLog log;
    OverviewReport report = GetOverview(l.snapshot(), Time::Now());
    // An empty ledger leaves the timeline unset, which is written as null with a rate of 0. The
    // case ends here because the checks below dereference the timeline.
    if (c.points == 0) {
      EXPECT_FALSE(report.OverviewTimeline);
      std::string text;
      ASSERT_TRUE(json::Serialize(text, [&](json::Writer& w) { return WriteJSON(w, report); }));
      EXPECT_EQ(text, R"({"overview_timeline":null,"xirr":0.0,"rate_status":"no_flows"})");
      continue;
    }
    ASSERT_TRUE(report.OverviewTimeline);
    const auto& points = *report.OverviewTimeline;
    ASSERT_EQ(points.size(), c.points);
    EXPECT_EQ(points.back().Date, c.last);
    EXPECT_DOUBLE_EQ(points.back().InvestmentAmount, c.investment);
    EXPECT_DOUBLE_EQ(points.back().WithdrawalAmount, c.withdrawal);
    EXPECT_NEAR(points.back().GainAmount, c.gain, 1e-9);
    // Days without postings have points too: the dates rise by exactly one day with no gap.
    for (size_t i = 1; i < points.size(); ++i)
      EXPECT_EQ(points[i].Date, points[i - 1].Date.AddDate(0, 0, 1));
  }
}

TEST(Overview, InterestRaisesGainFromItsDay) {
  Ledger l;
  l.SetPostings({MakePosting(DaysAgo(10), "Assets:Bank:FD", "INR", 1000, 1000, "Deposit"),
                 MakePosting(DaysAgo(5), "Income:Interest:Bank", "INR", -50, -50, "Interest"),
                 MakePosting(DaysAgo(5), "Assets:Bank:FD", "INR", 50, 50, "Interest")});
  auto points = *GetOverview(l.snapshot(), Time::Now()).OverviewTimeline;
  ASSERT_EQ(points.size(), 11u);
  // Index 0 is ten days ago, so 4 is the day before the interest and 5 the day it is credited.
  EXPECT_EQ(points[4].GainAmount, 0);
  EXPECT_EQ(points[5].Date, DaysAgo(5));
  EXPECT_EQ(points[5].GainAmount, 50);
  EXPECT_EQ(points[5].InvestmentAmount, 1000);
}

TEST(Overview, ValuesAtTheLatestPriceOfEachDay) {
  Ledger l;
  // Two purchases at 100 and 110 a unit, prices that differ from the fetched ones, so the result
  // shows which price was used.
  l.SetPostings({MakePosting(DaysAgo(4), "Assets:Equity:F", "F", 10, 1000),
                 MakePosting(DaysAgo(2), "Assets:Equity:F", "F", 10, 1100)});
  // Fetched prices: none yet on the first day, a bad 0 on the last.
  l.SetPrices("1", {testing::MakePrice(DaysAgo(3), "F", 105),
                    testing::MakePrice(DaysAgo(1), "F", 120), testing::MakePrice(Today(), "F", 0)});
  auto points = *GetOverview(l.snapshot(), Time::Now()).OverviewTimeline;
  std::vector<double> worth;
  // Nothing is withdrawn in this journal, so gain plus investment is the worth of the units on
  // that day.
  for (const auto& p : points) worth.push_back(p.GainAmount + p.InvestmentAmount);
  // No fetched price yet: 1000 as paid. Then 10 * 105 = 1050. On the second purchase 20 * 105 =
  // 2100, so the fetched 105 wins over the 110 just paid. Then 20 * 120 = 2400. Today the price of
  // 0 must not make the units worthless; 2100 equals the 1000 + 1100 paid.
  EXPECT_EQ(worth, (std::vector<double>{1000, 1050, 2100, 2400, 2100}));
}

// The series carried forward equals the series recomputed every day.
TEST(Overview, EqualsTheDailyRevaluation) {
  Ledger l;
  testing::Store(l, testing::GenerateJournal());
  // ComputeOverviewTimeline is called directly here, so the test itself selects the asset and
  // liability postings and values them first.
  auto postings = service::PopulateMarketPrice(
      *l.snapshot().prices,
      testing::Select(l.snapshot().postings->postings, {"Assets:", "Liabilities:"}), Time::Now());
  // Guards the comparison: with a short journal the two series could agree without much being
  // tested.
  ASSERT_GT(postings.size(), 500u);
  // One now for both computations, so that the two series cannot end on different days.
  Time now = Time::Now();
  auto fast = ComputeOverviewTimeline(l.snapshot(), postings, now);
  ASSERT_TRUE(fast);
  EXPECT_GT(fast->size(), 1000u);
  testing::ExpectSameSeries(testing::ReferenceOverviewTimeline(l.snapshot(), postings, now), *fast,
                            "overview", &Overview::InvestmentAmount, &Overview::WithdrawalAmount,
                            &Overview::GainAmount);
}

}  // namespace
}  // namespace movra::reports
