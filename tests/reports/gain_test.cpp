/*
 * Checks the gain report: which accounts it lists, how long each account's daily series runs, and
 * the amounts and XIRR it ends with. The first test uses a few postings with known results, the
 * second an asset table that leaves nothing to report. The third recomputes each account of a
 * generated journal with the slower reference from the fixture and expects the same series. Dates
 * are counted back from today, because the series of an account that is still held runs up to the
 * present.
 */
#include "reports/gain.h"

#include <gtest/gtest.h>

#include "report_fixture.h"
#include "service/xirr.h"
#include "support/ledger.h"

namespace movra::reports {
namespace {

using testing::DaysAgo;
using testing::Ledger;
using testing::MakePosting;
using testing::Today;

// Returns null for an account that is not listed. The report must have a breakdown, and the
// pointer is valid only as long as that report lives.
const Gain* find(const GainReport& report, const std::string& account) {
  for (const auto& g : *report.GainTimelineBreakdown)
    if (g.Account == account) return &g;
  return nullptr;
}

TEST(Gain, AccountsAndTheirSeries) {
  Ledger l;
  // Two years ago is later than the purchase 900 days ago, so X is held for about 170 days before
  // it is sold completely.
  Time sold = Today().AddDate(-2, 0, 0);
  l.SetPostings({
      MakePosting(DaysAgo(900), "Assets:Checking", "INR", 90000, 90000),
      MakePosting(DaysAgo(900), "Assets:Checking:Savings", "INR", 5000, 5000),
      MakePosting(DaysAgo(900), "Assets:Equity:X", "X", 10, 1000),
      MakePosting(sold, "Assets:Equity:X", "X", -10, -1500),
      MakePosting(DaysAgo(30), "Assets:Bank:FD", "INR", 1000, 1000, "Deposit"),
      MakePosting(DaysAgo(10), "Income:Interest:Bank", "INR", -40, -40, "Interest"),
      MakePosting(DaysAgo(10), "Assets:Bank:FD", "INR", 40, 40, "Interest"),
      MakePosting(DaysAgo(5), "Liabilities:Loan", "INR", -100, -100),
  });
  GainReport report = GetGain(l.snapshot(), Time::Now());
  ASSERT_TRUE(report.GainTimelineBreakdown);
  std::vector<std::string> accounts;
  for (const auto& g : *report.GainTimelineBreakdown) accounts.push_back(g.Account);
  // Assets:Checking itself is left out while its sub-account Savings is kept, so the exclusion is
  // by exact name. The income and liability accounts do not appear either, and the list is sorted
  // by name.
  EXPECT_EQ(accounts, (std::vector<std::string>{"Assets:Bank:FD", "Assets:Checking:Savings",
                                                "Assets:Equity:X"}));

  const Gain* x = find(report, "Assets:Equity:X");
  ASSERT_TRUE(x->OverviewTimeline);
  EXPECT_EQ(x->OverviewTimeline->front().Date, DaysAgo(900));
  // Once nothing is held the series ends on the day of the sale, with the realised gain of 1500 -
  // 1000 = 500 as its last value.
  EXPECT_EQ(x->OverviewTimeline->back().Date, sold);
  EXPECT_DOUBLE_EQ(x->OverviewTimeline->back().GainAmount, 500);
  EXPECT_GT(x->XIRR, 0);

  const Gain* fd = find(report, "Assets:Bank:FD");
  // From 30 days ago to today, counting both ends, makes 31 points.
  EXPECT_EQ(fd->OverviewTimeline->size(), 31u);
  // The 40 credited to the deposit matches an interest income entry of the same day and payee, so
  // it counts as gain and not as new investment.
  EXPECT_DOUBLE_EQ(fd->OverviewTimeline->back().InvestmentAmount, 1000);
  EXPECT_DOUBLE_EQ(fd->OverviewTimeline->back().WithdrawalAmount, 0);
  EXPECT_DOUBLE_EQ(fd->OverviewTimeline->back().GainAmount, 40);

  const Gain* savings = find(report, "Assets:Checking:Savings");
  EXPECT_EQ(savings->OverviewTimeline->back().Date, Today());
}

TEST(Gain, NoAssetsGiveNull) {
  Ledger l;
  l.SetPostings({MakePosting(DaysAgo(3), "Assets:Checking", "INR", 100, 100),
                 MakePosting(DaysAgo(3), "Income:Salary", "INR", -100, -100)});
  GainReport report = GetGain(l.snapshot(), Time::Now());
  // Assets:Checking is the only asset here, and without it there is no breakdown at all: the
  // member is written as null, not as an empty list.
  EXPECT_FALSE(report.GainTimelineBreakdown);
  std::string text;
  ASSERT_TRUE(json::Serialize(text, [&](json::Writer& w) { return WriteJSON(w, report); }));
  EXPECT_EQ(text, R"({"gain_timeline_breakdown":null})");
}

TEST(Gain, EqualsTheDailyRevaluationPerAccount) {
  Ledger l;
  testing::Store(l, testing::GenerateJournal());
  GainReport report = GetGain(l.snapshot(), Time::Now());
  Time now = Time::Now();
  auto held = testing::Select(l.snapshot().postings->postings, {"Assets:"});
  // Repeats the report's own exclusion, so that the account counts compared below agree.
  std::erase_if(held, [](const Posting& p) { return p.Account == "Assets:Checking"; });
  // Market prices are filled in first, since both the reference series and the XIRR are worked out
  // from these postings.
  auto postings = service::PopulateMarketPrice(*l.snapshot().prices, held, Time::Now());
  std::map<std::string, std::vector<Posting>> byAccount;
  for (const auto& p : postings) byAccount[p.Account].push_back(p);
  ASSERT_TRUE(report.GainTimelineBreakdown);
  ASSERT_EQ(report.GainTimelineBreakdown->size(), byAccount.size());
  for (const auto& g : *report.GainTimelineBreakdown) {
    // Throws for an account that holds no postings; together with the equal sizes this ties the
    // report to the expected accounts.
    const auto& own = byAccount.at(g.Account);
    ASSERT_TRUE(g.OverviewTimeline);
    // The member pointers name the three amounts compared for each day of the series.
    testing::ExpectSameSeries(testing::ReferenceOverviewTimeline(l.snapshot(), own, now),
                              *g.OverviewTimeline, g.Account, &Overview::InvestmentAmount,
                              &Overview::WithdrawalAmount, &Overview::GainAmount);
    EXPECT_DOUBLE_EQ(g.XIRR, service::XIRR(*l.snapshot().interest, own, Time::Now())) << g.Account;
  }
  // The fund sold out after a year and a half stops there.
  const Gain* sold = find(report, "Assets:Equity:FUNDB");
  ASSERT_TRUE(sold);
  // That is 1095 - 545 = 550 days before today.
  EXPECT_EQ(sold->OverviewTimeline->back().Date, DaysAgo(3 * 365 - 545));
}

}  // namespace
}  // namespace movra::reports
