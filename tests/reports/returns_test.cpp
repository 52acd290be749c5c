/*
 * Checks the return reports against figures reached another way: worked out by hand for small
 * ledgers, and for a generated journal by cutting windows out of a reference timeline and solving
 * each one again. A test fills a Ledger with postings and prices, then passes its snapshot and a
 * point in time to the reports. Expected rates come from solve, growth or referenceWindow, which
 * end in percent like the reports' own. The benchmark tests turn a group's flows into units of a
 * second fund and compare the value, the rate and the day the units run out.
 */
#include "reports/returns.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/cii/cii.h"
#include "report_fixture.h"
#include "reports/gain.h"
#include "reports/overview.h"
#include "service/xirr.h"
#include "support/ledger.h"
#include "utils/calendar.h"

namespace movra::reports::returns {
namespace {

using service::CashFlow;
using testing::DaysAgo;
using testing::Ledger;
using testing::MakePosting;
using testing::MakePrice;
using testing::Today;

// Code 999 and name INDEX are the ones the tests pass to SetBenchmarkPrices; change them together.
const char* kWithBenchmark =
    "default_currency: INR\nbenchmark:\n  name: INDEX\n  type: mutualfund\n  code: \"999\"\n";

// The solver gives a yearly growth factor, so 1.1 becomes 10 percent. A failed solve marks the
// test as failed but still returns a number, because EXPECT_TRUE does not leave the function.
double solve(const std::vector<CashFlow>& flows) {
  auto x = service::SolveGrowthFactor(flows);
  EXPECT_TRUE(x.ok());
  return (x.value - 1) * 100;
}

// Returns a reference into the group, which therefore has to outlive it. A missing day fails the
// test and falls back to the first point, so the timeline must hold at least one.
const Point& on(const Group& g, const Time& day) {
  for (const auto& p : g.Timeline)
    if (p.Date == day) return p;
  ADD_FAILURE() << "no point on " << day.Year() << "-" << day.Month() << "-" << day.Day();
  return g.Timeline.front();
}

// Three flows into one fund, worked out on paper: the benchmark's 10, 20 and
// 25 buy 100 units, 50 units and sell 20, and 130 units at 40 are worth 5200.
// The price of 0 after that counts as none.
TEST(Returns, BenchmarkSeriesOfTheSameFlows) {
  Time d0 = DaysAgo(400), d1 = DaysAgo(200), d2 = DaysAgo(100);
  for (bool early : {false, true}) {
    SCOPED_TRACE(early ? "with a flow before the benchmark's prices" : "benchmark priced");
    Ledger l(kWithBenchmark);
    std::vector<Posting> postings{
        MakePosting(d0, "Assets:Checking", "INR", -1000, -1000),
        MakePosting(d0, "Assets:Equity:X", "X", 10, 1000),
        MakePosting(d1, "Assets:Equity:X", "X", 5, 1000),
        MakePosting(d2, "Assets:Equity:X", "X", -2, -500),
    };
    // This flow is 900 days old and the first benchmark price 405, so no price can turn it into
    // units. It lies outside Assets:Equity, so the two groups below must show the same figures in
    // both runs.
    if (early)
      postings.insert(postings.begin(), MakePosting(DaysAgo(900), "Assets:Old", "INR", 300, 300));
    l.SetPostings(postings);
    l.SetPrices("1", {MakePrice(d0, "X", 100), MakePrice(d1, "X", 200), MakePrice(d2, "X", 250),
                      MakePrice(DaysAgo(50), "X", 300)});
    // Neither d0 nor d2 has a price of its own: those of five and three days before must carry
    // forward, giving 1000 / 10 = 100 units bought and 500 / 25 = 20 sold.
    l.SetBenchmarkPrices(
        "999", "INDEX",
        {MakePrice(d0.AddDate(0, 0, -5), "INDEX", 10, "999"), MakePrice(d1, "INDEX", 20, "999"),
         MakePrice(d2.AddDate(0, 0, -3), "INDEX", 25, "999"),
         MakePrice(DaysAgo(10), "INDEX", 40, "999"), MakePrice(DaysAgo(5), "INDEX", 0, "999")});
    // The same instant goes to the solver and to the reports, because the closing value is a flow
    // dated now and its date enters the rate.
    Time now = Time::Now();
    double byHand = solve({{d0, -1000}, {d1, -1000}, {d2, 500}, {now, 5200}});

    // The parent has no other account below it, so both names must give identical figures.
    for (const char* name : {"Assets:Equity:X", "Assets:Equity"}) {
      GroupReturns r = GetGroupReturns(l.snapshot(), name, now);
      ASSERT_TRUE(r.BenchmarkInfo);
      EXPECT_EQ(r.BenchmarkInfo->Name, "INDEX");
      EXPECT_EQ(r.BenchmarkInfo->FirstPrice, d0.AddDate(0, 0, -5));
      ASSERT_TRUE(r.Found);
      const Group& g = *r.Found;
      ASSERT_TRUE(g.HasBenchmarkSeries);
      struct Want {
        Time day;
        double net, value, benchmark;
      };
      // Own value is units times the latest price: 15 * 200 = 3000 on d1, 13 * 250 = 3250 on d2
      // and 13 * 300 = 3900 later. The benchmark holds 150 units at 20 on d1 and 130 at 25 on d2;
      // eleven days ago it still stands at 25, seven days ago at 40, and today's 5200 shows that
      // the price of 0 was passed over.
      for (const Want& w :
           {Want{d0, 1000, 1000, 1000}, Want{d0.AddDate(0, 0, 1), 1000, 1000, 1000},
            Want{d1, 2000, 3000, 3000}, Want{d2, 1500, 3250, 3250},
            Want{DaysAgo(11), 1500, 3900, 130 * 25}, Want{DaysAgo(7), 1500, 3900, 5200},
            Want{DaysAgo(0), 1500, 3900, 5200}}) {
        const Point& p = on(g, w.day);
        EXPECT_DOUBLE_EQ(p.NetInvestment, w.net);
        EXPECT_DOUBLE_EQ(p.Value, w.value);
        EXPECT_DOUBLE_EQ(p.BenchmarkValue, w.benchmark);
      }
      ASSERT_TRUE(g.Headline.BenchmarkXIRR.Percent);
      EXPECT_NEAR(*g.Headline.BenchmarkXIRR.Percent, byHand, 1e-6);
      // The flows are those of the benchmark; only the closing value differs, 13 units at 300 =
      // 3900 instead of 5200.
      EXPECT_DOUBLE_EQ(*g.Headline.XIRR.Percent,
                       solve({{d0, -1000}, {d1, -1000}, {d2, 500}, {now, 3900}}));
      EXPECT_FALSE(g.Headline.RealXIRR.Percent);  // no index table
    }

    // The figures of every gain account, the XIRR that of the gain report.
    GainReturns gain = GetGainReturns(l.snapshot(), now);
    GainReport plain = GetGain(l.snapshot(), now);
    // The sizes must agree first, since the loop pairs the two lists by position and so checks
    // their order as well.
    ASSERT_EQ(gain.Accounts.size(), plain.GainTimelineBreakdown->size());
    for (size_t i = 0; i < gain.Accounts.size(); ++i) {
      const auto& a = gain.Accounts[i];
      EXPECT_EQ(a.Account, (*plain.GainTimelineBreakdown)[i].Account);
      EXPECT_DOUBLE_EQ(*a.Headline.XIRR.Percent, (*plain.GainTimelineBreakdown)[i].XIRR);
      // With the early flow Assets:Old is an account too, but its only flow comes before the first
      // benchmark price, so it must carry no benchmark rate.
      EXPECT_EQ(a.Headline.BenchmarkXIRR.Percent.has_value(), a.Account == "Assets:Equity:X");
    }

    // The overview leaves Assets:Checking out as its XIRR does.
    OverviewReturns overview = GetOverviewReturns(l.snapshot(), now);
    EXPECT_DOUBLE_EQ(*overview.Headline.XIRR.Percent, GetOverview(l.snapshot(), now).XIRR);
    ASSERT_TRUE(overview.Timeline);
    // One flow older than the benchmark's prices takes the series and the rate from the whole
    // overview, while the group above keeps both.
    EXPECT_EQ(overview.HasBenchmarkSeries, !early);
    EXPECT_EQ(overview.Headline.BenchmarkXIRR.Percent.has_value(), !early);
    if (!early) {
      EXPECT_NEAR(*overview.Headline.BenchmarkXIRR.Percent, byHand, 1e-6);
      EXPECT_DOUBLE_EQ(overview.Timeline->back().BenchmarkValue, 5200);
    }
  }
}

// A benchmark that is also a held commodity has its prices under the
// commodity's name; the same flows in the same fund gain the same.
TEST(Returns, BenchmarkHeldAsACommodity) {
  // Fund and benchmark share code 1 but not their name, and no benchmark prices are set: the ones
  // stored for X have to serve for both.
  Ledger l(
      "commodities:\n  - {name: X, type: mutualfund, code: \"1\"}\n"
      "benchmark: {name: Index, type: mutualfund, code: \"1\"}\n");
  l.SetPostings({MakePosting(DaysAgo(300), "Assets:Equity:X", "X", 10, 1000),
                 MakePosting(DaysAgo(100), "Assets:Equity:X", "X", 5, 750)});
  l.SetPrices("1", {MakePrice(DaysAgo(300), "X", 100), MakePrice(DaysAgo(100), "X", 150),
                    MakePrice(DaysAgo(20), "X", 180)});
  GroupReturns r = GetGroupReturns(l.snapshot(), "Assets:Equity:X", Time::Now());
  ASSERT_TRUE(r.BenchmarkInfo && r.Found);
  EXPECT_EQ(r.BenchmarkInfo->Name, "Index");
  ASSERT_TRUE(r.Found->Headline.BenchmarkXIRR.Percent);
  EXPECT_NEAR(*r.Found->Headline.BenchmarkXIRR.Percent, *r.Found->Headline.XIRR.Percent, 1e-9);
  // The benchmark buys 1000 / 100 = 10 units and 750 / 150 = 5, the same 15 the account holds.
  EXPECT_DOUBLE_EQ(r.Found->Timeline.back().BenchmarkValue, 15 * 180);
}

// One fund bought on 1 June 2021 and seen on 1 June 2024, its price at each
// year's end given; the index is published up to 2023-24.
TEST(Returns, RealAndFinancialYearFiguresByHand) {
  Ledger l;
  // The index stops at 2023-24 although the report is made in June 2024, so the year in progress
  // has no row of its own.
  l.SetCIIs({{0, "2021-22", 317}, {0, "2022-23", 331}, {0, "2023-24", 348}});
  Time bought = Time::Date(2021, 6, 1), now = Time::Date(2024, 6, 1);
  l.SetPostings({MakePosting(bought, "Assets:Equity:X", "X", 10, 1000)});
  l.SetPrices("1", {MakePrice(bought, "X", 100), MakePrice(Time::Date(2022, 3, 31), "X", 110),
                    MakePrice(Time::Date(2023, 3, 31), "X", 120),
                    MakePrice(Time::Date(2024, 5, 31), "X", 130)});
  // Yearly rate of a single sum growing for the given days, with a year of 365.25 days. The checks
  // against it allow 2e-3 of a percentage point.
  auto growth = [](double from, double to, double days) {
    return (std::pow(to / from, 365.25 / days) - 1) * 100;
  };

  GroupReturns r = GetGroupReturns(l.snapshot(), "Assets:Equity:X", now);
  EXPECT_FALSE(r.BenchmarkInfo);
  // The year in progress took the last index published.
  ASSERT_TRUE(r.Index);
  EXPECT_EQ(r.Index->FirstPublished, "2021 - 22");
  EXPECT_EQ(r.Index->LastPublished, "2023 - 24");
  EXPECT_EQ(r.Index->Carried, std::vector<std::string>{"2024 - 25"});
  ASSERT_TRUE(r.Found);
  const Group& g = *r.Found;
  EXPECT_FALSE(g.HasBenchmarkSeries);
  EXPECT_FALSE(g.Headline.BenchmarkXIRR.Percent);
  // From 1 June 2021 to 1 June 2024 is 1096 days, 29 February 2024 included; 1000 growing to 1300
  // gives about 9.1 percent a year.
  EXPECT_NEAR(*g.Headline.XIRR.Percent, growth(1000, 1300, 1096), 2e-3);
  ASSERT_TRUE(g.Headline.RealXIRR.Percent);
  // The cost is raised to the latest index, 1000 * 348 / 317 = about 1098. The closing 1300 stays
  // as it is, since 2024-25 carries the same 348.
  EXPECT_NEAR(*g.Headline.RealXIRR.Percent, growth(1000 * 348.0 / 317, 1300, 1096), 2e-3);

  struct Year {
    const char* label;
    double opening, net, closing, xirr, real;
    int64_t days;
  };
  // Each year opens with the value of the 31 March before it, which still has the earlier year's
  // index: 2022-23 runs from 1100 / 317 to 1200 / 331. The flat 2023-24 therefore has a rate of 0
  // but a real one near -4.9 percent. In the first year and the last, both ends share one index,
  // so the two rates are equal.
  const Year want[] = {
      {"2021 - 22", 0, 1000, 1100, growth(1000, 1100, 303), growth(1000, 1100, 303), 303},
      {"2022 - 23", 1100, 0, 1200, growth(1100, 1200, 365), growth(1100 / 317.0, 1200 / 331.0, 365),
       365},
      {"2023 - 24", 1200, 0, 1200, 0, growth(1200 / 331.0, 1200 / 348.0, 366), 366},
      {"2024 - 25", 1200, 0, 1300, growth(1200, 1300, 61), growth(1200, 1300, 61), 61},
  };
  ASSERT_EQ(g.FinancialYears.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    const FinancialYear& y = g.FinancialYears[i];
    SCOPED_TRACE(want[i].label);
    EXPECT_EQ(y.Label, want[i].label);
    EXPECT_DOUBLE_EQ(y.OpeningValue, want[i].opening);
    EXPECT_DOUBLE_EQ(y.NetInvestment, want[i].net);
    EXPECT_DOUBLE_EQ(y.ClosingValue, want[i].closing);
    EXPECT_DOUBLE_EQ(y.Gain, want[i].closing - want[i].opening - want[i].net);
    ASSERT_TRUE(y.XIRR.Percent && y.RealXIRR.Percent);
    EXPECT_NEAR(*y.XIRR.Percent, want[i].xirr, 2e-3);
    EXPECT_NEAR(*y.RealXIRR.Percent, want[i].real, 2e-3);
    // The first year (303 days) and the one in progress (61) are shorter than
    // a year: their return over the period is the growth of the value.
    EXPECT_EQ(y.Days, want[i].days);
    ASSERT_TRUE(y.Return.Percent);
    // The first year opens at 0, so its growth is measured against the money put in: 1100 / 1000
    // is 10 percent. In the year in progress 1300 / 1200 gives 8.33 percent, where the XIRR
    // stretches the same 61 days to a yearly rate of about 61 percent.
    EXPECT_NEAR(*y.Return.Percent,
                (want[i].closing / (want[i].opening ? want[i].opening : want[i].net) - 1) * 100,
                2e-3);
  }

  // The first full year ends on the last day of June 2022; three and five
  // years never fit.
  ASSERT_FALSE(g.RollingXIRR.empty());
  EXPECT_EQ(g.RollingXIRR.front().Date, Time::Date(2022, 6, 30));
  // The last row is the last month end before 1 June 2024, not the day of the report.
  EXPECT_EQ(g.RollingXIRR.back().Date, Time::Date(2024, 5, 31));
  for (const auto& row : g.RollingXIRR) {
    // Two levels can be empty: the outer optional when the window does not fit into the group's
    // life, the inner Percent when a window that fits has no rate.
    EXPECT_TRUE(row.XIRR[0] && row.XIRR[0]->Percent);
    EXPECT_FALSE(row.XIRR[1] || row.XIRR[2] || row.RealXIRR[1]);
  }
  auto march = std::find_if(g.RollingXIRR.begin(), g.RollingXIRR.end(),
                            [](const Rolling& row) { return row.Date == Time::Date(2023, 3, 31); });
  ASSERT_NE(march, g.RollingXIRR.end());
  // The window opens on 31 March 2022 at 1100 and closes at 1200, so it equals the financial year
  // 2022-23.
  EXPECT_NEAR(*march->XIRR[0]->Percent, growth(1100, 1200, 365), 2e-3);
}

// The XIRR of the flows between two days as defined: the value of the
// postings before the window valued on its first day (every posting valued
// again), then each posting's amount, then the value on the last day.
double referenceWindow(const snapshot::Snapshot& snapshot, const std::vector<Posting>& postings,
                       const std::vector<testing::DayPoint>& days, int64_t open, size_t close,
                       const std::map<int, double>& cii) {
  // Brings an amount to the money of the table's last year. upper_bound followed by one step back
  // finds the date's own year or the latest one before it; dates before the table take its first
  // row. With 2001 at 100 and 2002 at 113, a flow of 2001 is multiplied by 1.13 and one of 2005 by
  // 1. An empty table leaves the rate nominal.
  auto factor = [&](const Time& d) {
    if (cii.empty()) return 1.0;
    auto it = cii.upper_bound(utils::BeginningOfFinancialYear(d).Year());
    return cii.rbegin()->second / (it == cii.begin() ? it->second : std::prev(it)->second);
  };
  auto value = [&](size_t i) { return days[i].a - days[i].b + days[i].c; };
  std::vector<CashFlow> flows;
  // A negative open means that the window begins before the first day of the timeline: there is no
  // opening value, and every posting up to the close counts.
  if (open >= 0) flows.push_back({days[open].date, -value(open) * factor(days[open].date)});
  // Postings of the opening day are left out because the opening value already holds them; those
  // of the closing day are in. Interest postings make no flow.
  for (const auto& p : postings)
    if ((open < 0 || p.Date > days[open].date) && p.Date <= days[close].date &&
        !service::IsInterest(*snapshot.interest, p))
      flows.push_back({p.Date, -p.Amount * factor(p.Date)});
  flows.push_back({days[close].date, value(close) * factor(days[close].date)});
  auto x = service::SolveGrowthFactor(flows);
  // NAN stands for a window without a solution; expectRate then wants a figure with no percent.
  return x.ok() ? (x.value - 1) * 100 : NAN;
}

// The figure itself must be there; an expected NAN asks for an empty Percent. The ASSERTs leave
// only this helper, so the caller's loop goes on and `what` tells which window failed.
void expectRate(const std::optional<Figure>& figure, double expected, const std::string& what) {
  ASSERT_TRUE(figure) << what;
  const auto& actual = figure->Percent;
  ASSERT_EQ(actual.has_value(), !std::isnan(expected)) << what;
  if (actual) {
    EXPECT_NEAR(*actual, expected, 1e-5) << what;
  }
}

TEST(Returns, RollingAndYearlyAgainstTheSolverOnTheCutSeries) {
  Ledger l;
  testing::Store(l, testing::GenerateJournal(4 * 365 + 40));
  std::map<int, double> cii;
  std::vector<model::cii::CII> rows;
  // The rows stop at the year before the current one, so from April on the latest dates have to
  // use a carried index. The map and the rows must hold the same numbers, as one feeds the
  // reference and the other the report.
  for (int y = 2001, index = 100; y < Time::Now().Year(); ++y, index += 13) {
    rows.push_back({0, utils::FY(Time::Date(y, 6, 1)), uint64_t(index)});
    cii[y] = index;
  }
  l.SetCIIs(rows);
  Time now = Time::Now();
  for (const char* name : {"Assets:Equity", "Assets:Bank:FD", "Assets:Gold"}) {
    SCOPED_TRACE(name);
    GroupReturns r = GetGroupReturns(l.snapshot(), name, now);
    ASSERT_TRUE(r.Found);
    const Group& g = *r.Found;
    // The reference starts from the group's own postings at market price and builds its own
    // timeline, so it shares no window arithmetic with the report.
    auto own = service::PopulateMarketPrice(
        *l.snapshot().prices, testing::Select(l.snapshot().postings->postings, {name}), now);
    auto days = testing::ReferenceOverviewTimeline(l.snapshot(), own, now);
    ASSERT_EQ(days.size(), g.Timeline.size());
    EXPECT_DOUBLE_EQ(*g.Headline.XIRR.Percent, service::XIRR(*l.snapshot().interest, own, now));
    // Turns a date into a position in days, which holds only while the timeline has one point for
    // each day without gaps. Dates before the first day give a negative number.
    auto index = [&](const Time& d) {
      return std::chrono::floor<std::chrono::days>(d - days.front().date).count();
    };

    size_t checked = 0;
    for (const auto& row : g.RollingXIRR) {
      for (size_t k = 0; k < kRollingYears.size(); ++k) {
        int64_t open = index(row.Date.AddDate(-kRollingYears[k], 0, 0));
        ASSERT_EQ(row.XIRR[k].has_value(), open >= 0);
        if (open < 0) continue;
        size_t close = size_t(index(row.Date));
        expectRate(row.XIRR[k], referenceWindow(l.snapshot(), own, days, open, close, {}),
                   "rolling");
        expectRate(row.RealXIRR[k], referenceWindow(l.snapshot(), own, days, open, close, cii),
                   "real rolling");
        ++checked;
      }
    }
    // Keeps the test from passing on an empty or very short list of rows.
    EXPECT_GT(checked, 30u);
    for (const auto& y : g.FinancialYears) {
      // atoi stops at the space, so "2021 - 22" gives 2021.
      Time start = Time::Date(std::atoi(y.Label.c_str()), 4, 1);
      // The year opens on the day before 1 April. If the group's first day is 1 June 2021, 1 April
      // has position -61, and the limit makes it -1, the mark for no opening value.
      int64_t open = std::max<int64_t>(index(start) - 1, -1);
      // The year in progress, or one in which the timeline ends, closes on the last day there is.
      size_t close = size_t(std::min<int64_t>(index(start.AddDate(1, 0, -1)), days.size() - 1));
      auto value = [&](size_t i) { return days[i].a - days[i].b + days[i].c; };
      EXPECT_TRUE(testing::Close(value(close), y.ClosingValue)) << y.Label;
      EXPECT_TRUE(testing::Close(open < 0 ? 0 : value(size_t(open)), y.OpeningValue)) << y.Label;
      expectRate(y.XIRR, referenceWindow(l.snapshot(), own, days, open, close, {}), y.Label);
      expectRate(y.RealXIRR, referenceWindow(l.snapshot(), own, days, open, close, cii), y.Label);
    }
  }
}

// A benchmark follows the group's flows: a group wound up in the past sells
// the benchmark on its last day, and a redemption larger than the benchmark
// units held sells them all and no more.
TEST(Returns, BenchmarkOfAClosedGroupAndItsExhaustion) {
  Time bought = DaysAgo(800), sold = DaysAgo(400);
  struct Case {
    const char* name;
    double priceAtSale;
    std::vector<CashFlow> flows;  // the benchmark's, as worked out by hand
    bool exhausted;
  };
  const Case cases[] = {
      // 100 units at 10; the sale of 1500 sells 75 at 20, and 25 are left,
      // worth 500 on the day of the sale (at 30 now).
      {"units left at the sale", 20, {{bought, -1000}, {sold, 1500}, {sold, 500}}, false},
      // At 12 the sale would sell 125 units: the 100 held bring 1200.
      {"more sold than held", 12, {{bought, -1000}, {sold, 1200}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ledger l(kWithBenchmark);
    l.SetPostings({MakePosting(bought, "Assets:Equity:X", "X", 10, 1000),
                   MakePosting(sold, "Assets:Equity:X", "X", -10, -1500)});
    // The fund's own sale is the same in both cases, 10 units at 150 = 1500; only the benchmark's
    // price on that day decides whether its units suffice.
    l.SetPrices("1", {MakePrice(bought, "X", 100), MakePrice(sold, "X", 150)});
    l.SetBenchmarkPrices(
        "999", "INDEX",
        {MakePrice(bought, "INDEX", 10, "999"), MakePrice(sold, "INDEX", c.priceAtSale, "999"),
         MakePrice(DaysAgo(10), "INDEX", 30, "999")});
    GroupReturns r = GetGroupReturns(l.snapshot(), "Assets:Equity:X", Time::Now());
    ASSERT_TRUE(r.Found);
    const Group& g = *r.Found;
    ASSERT_TRUE(g.Headline.BenchmarkXIRR.Percent);
    EXPECT_NEAR(*g.Headline.BenchmarkXIRR.Percent, solve(c.flows), 1e-6);
    EXPECT_EQ(g.Headline.BenchmarkExhausted.has_value(), c.exhausted);
    if (c.exhausted) {
      EXPECT_EQ(*g.Headline.BenchmarkExhausted, sold);
    }
    ASSERT_TRUE(g.HasBenchmarkSeries);
    for (const auto& p : g.Timeline) EXPECT_GE(p.BenchmarkValue, 0);
    // The 25 units left are frozen at the sale's price, 25 * 20 = 500; valued at the later price
    // of 30 they would be 750.
    EXPECT_DOUBLE_EQ(g.Timeline.back().BenchmarkValue, c.exhausted ? 0 : 500);
    // The year of the sale compares the same flows.
    const FinancialYear& last = g.FinancialYears.back();
    ASSERT_TRUE(last.BenchmarkXIRR.Percent);
    EXPECT_LT(last.ClosingValue, 0.01);
  }
}

// Assets:Checking itself is left out but the account below it stays in, the liability is dropped,
// and a root in lower case still counts as an asset. The expected order is by bytes, which puts
// capitals before small letters, and not the order of the postings.
TEST(Returns, GainAccountsAreThoseOfTheGainReport) {
  Ledger l;
  l.SetPostings({MakePosting(DaysAgo(40), "Assets:Equity:X", "INR", 100, 100),
                 MakePosting(DaysAgo(40), "Assets:Checking", "INR", -100, -100),
                 MakePosting(DaysAgo(30), "assets:debt:Y", "INR", 50, 50),
                 MakePosting(DaysAgo(30), "Assets:Checking:Sub", "INR", 20, 20),
                 MakePosting(DaysAgo(30), "Liabilities:Card", "INR", -70, -70)});
  std::vector<std::string> listed;
  for (const auto& a : GetGainReturns(l.snapshot(), Time::Now()).Accounts)
    listed.push_back(a.Account);
  EXPECT_EQ(listed,
            (std::vector<std::string>{"Assets:Checking:Sub", "Assets:Equity:X", "assets:debt:Y"}));
  EXPECT_EQ(GainAccounts(l.snapshot()), listed);
}

}  // namespace
}  // namespace movra::reports::returns
