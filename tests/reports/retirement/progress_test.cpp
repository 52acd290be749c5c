/*
 * Exercises the retirement progress report from configuration to JSON. Fixed journals pin the
 * yearly expense, the savings total and chosen days of the savings timeline to amounts worked out
 * by hand. A random journal then compares the whole timeline with a plain recomputation that
 * values every earlier posting again on each day. Most ledgers are stored relative to the current
 * date, so expectations count days back from today.
 */
#include "reports/retirement/progress.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>

#include "../random_journal.h"
#include "../report_fixture.h"
#include "progress_journal.h"
#include "service/price.h"
#include "support/ledger.h"
#include "utils/calendar.h"

namespace movra::reports::retirement {
namespace {

using testing::Ledger;
using testing::MakePosting;

TEST(RetirementProgress, ConfigurationAndEstimateWindow) {
  // Expected values follow from StoreJournal. Two years of expenses are halved: (24 * 50000 + 100)
  // / 2 = 600050. All savings give 10000 + 1500 + 2000 + 500 = 14000, while the equity pattern
  // alone keeps NIFTY and GOLD, 2000. The timeline runs from the first matching posting through
  // today, so one 800 days ago gives 801 days and one 700 days ago gives 701.
  struct Case {
    const char* name;
    const char* retirement;
    double swr;
    double yearlyExpense;
    double savingsTotal;
    size_t days;  // 0: null timeline
  } cases[] = {
      // Every expense of the 24 whole months: rent and the window's first
      // day; not the first day of this month, nor the day before the window.
      {"no retirement key", "", 4, (1200000 + 100) * 0.5, 14000, 801},
      {"configured expense",
       "retirement:\n  yearly_expenses: 600000\n  swr: 3.5\n"
       "  savings: ['Assets:Equity:*']\n",
       3.5, 600000, 2000, 701},
      {"own patterns, keys in capitals",
       "retirement:\n  SWR: 3\n  Yearly_Expenses: 0\n  expenses: [Expenses:Rent]\n"
       "  Savings: ['Assets:Debt:*', 'Assets:Equity:*']\n",
       3, 600000, 4000, 701},
      {"empty lists and an empty rate keep the defaults",
       "retirement:\n  swr:\n  expenses: []\n  savings: []\n", 4, (1200000 + 100) * 0.5, 14000,
       801},
      {"no savings posting", "retirement:\n  savings: ['Assets:Gold:*']\n", 4,
       (1200000 + 100) * 0.5, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ledger ledger(std::string(kCommodities) + c.retirement);
    StoreJournal(ledger);
    RetirementProgress p = GetRetirementProgress(ledger.snapshot(), Time::Now());
    EXPECT_EQ(p.SWR, c.swr);
    EXPECT_NEAR(p.YearlyExpense, c.yearlyExpense, 1e-6);
    EXPECT_NEAR(p.SavingsTotal, c.savingsTotal, 1e-9);
    // Fatal on mismatch, because back() below needs a non-empty timeline.
    ASSERT_EQ(p.SavingsTimeline.size(), c.days);
    if (c.days > 0) {
      EXPECT_EQ(p.SavingsTimeline.back().Date, kToday);
    }

    // A timeline without days must be written as null, not as an empty array.
    std::string text;
    ASSERT_TRUE(json::Serialize(text, [&](json::Writer& w) { return WriteJSON(w, p); }));
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    ASSERT_FALSE(doc.HasParseError());
    EXPECT_EQ(doc["savings_timeline"].IsNull(), c.days == 0);
    EXPECT_DOUBLE_EQ(doc["yearly_expense"].GetDouble(), p.YearlyExpense);
  }
}

// The example of ₹50,000 of rent a month, paid on the 1st: the 24 months
// before this one give 600,000 whatever day of the month it is now, and this
// month's rent, paid on its first day, is not among them.
TEST(RetirementProgress, RentOnTheFirstOfEachMonth) {
  for (int day : {1, 2, 15, 28}) {
    SCOPED_TRACE(day);
    Time now = Time::Date(2024, 9, day).Add(std::chrono::hours(10));
    Ledger ledger("default_currency: INR\n");
    std::vector<Posting> rent;
    // Rent runs from September 2024 back to August 2022. Only k = 1 to 24 fall in the window, and
    // 24 * 50000 / 2 = 600000; k = 0 and k = 25 lie just outside either end.
    for (int k = 0; k <= 25; ++k)
      rent.push_back(MakePosting(Time::Date(2024, 9, 1).AddDate(0, -k, 0), "Expenses:Rent", "INR",
                                 50000, 50000));
    ledger.SetPostings(rent);
    EXPECT_DOUBLE_EQ(GetRetirementProgress(ledger.snapshot(), now).YearlyExpense, 600000);
  }
}

// Each day is valued at that day's prices: NIFTY at 100 until ten days ago.
TEST(RetirementProgress, TimelineValuesEachDayAtItsPrices) {
  Ledger ledger(kCommodities);
  StoreJournal(ledger);
  auto timeline = GetRetirementProgress(ledger.snapshot(), Time::Now()).SavingsTimeline;
  ASSERT_EQ(timeline.size(), 801u);
  EXPECT_EQ(timeline.front().Date, daysAgo(800));
  // Index i is the day 800 - i days ago. Day 100 adds 10 NIFTY at 100, day 770 the deposit of
  // 2000, day 780 GOLD at its cost of 500, and day 790 lifts NIFTY to 150, another 500.
  EXPECT_DOUBLE_EQ(timeline[0].Value, 10000);
  EXPECT_DOUBLE_EQ(timeline[100].Value, 11000);
  EXPECT_DOUBLE_EQ(timeline[770].Value, 13000);
  EXPECT_DOUBLE_EQ(timeline[780].Value, 13500);
  EXPECT_DOUBLE_EQ(timeline[790].Value, 14000);
}

TEST(RetirementProgress, IncrementalTimelineEqualsDayByDayDefinition) {
  Ledger ledger(std::string("default_currency: INR\n") + testing::kRandomJournalCommodities +
                "retirement:\n  savings: ['Assets:Equity:*', 'Assets:Debt:*']\n");
  auto journal = testing::MakeRandomJournal(400, 600, 11);
  journal.StoreInto(ledger);
  auto timeline = GetRetirementProgress(ledger.snapshot(), Time::Now()).SavingsTimeline;

  // Selects the savings independently of the report, with the same globs as the configuration
  // above.
  auto savings =
      accounting::FilterByGlob(testing::Select(ledger.snapshot().postings->postings, {"Assets:"}),
                               {"Assets:Equity:*", "Assets:Debt:*"});
  // The loop starts from front(), so an empty selection must stop the test here.
  ASSERT_FALSE(savings.empty());
  Time now = Time::Now();
  size_t d = 0;
  // Days are midnights, so today is still before now and is included, while tomorrow's deposit is
  // never reached.
  for (Time day = savings.front().Date; day < now; day = day.AddDate(0, 0, 1), ++d) {
    double want = 0;
    for (const auto& p : savings)
      if (p.Date <= day) want += service::GetMarketPrice(*ledger.snapshot().prices, p, day);
    ASSERT_LT(d, timeline.size());
    EXPECT_EQ(timeline[d].Date, day);
    // The tolerance grows with the value, since running sums and fresh sums round differently: a
    // value of 500000 may differ by 0.0005.
    EXPECT_NEAR(timeline[d].Value, want, 1e-9 * std::max(1.0, std::abs(want))) << d;
  }
  // Catches extra days at the end, which the loop would not notice.
  EXPECT_EQ(d, timeline.size());
}

}  // namespace
}  // namespace movra::reports::retirement
