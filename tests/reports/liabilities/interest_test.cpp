/*
 * Checks GetInterest, which gives each liability account a day-by-day series of drawn, repaid and
 * interest amounts together with its APR. Hand-made loans fix where a series starts, steps and
 * stops, and the JSON test fixes the answers for no loan and for a loan drawn today. The last test
 * compares the series from a generated journal with a reference computed from the same postings.
 */
#include "reports/liabilities/interest.h"

#include <gtest/gtest.h>

#include "reports/liabilities/postings.h"
#include "reports/report_fixture.h"
#include "service/xirr.h"

namespace movra::reports::liabilities {
namespace {

using testing::DaysAgo;
using testing::Ledger;
using testing::MakePosting;
using testing::Today;

// Returns a pointer into the report, so the report must outlive it, and null when the account has
// no entry. The breakdown is dereferenced without a check; callers assert that it is set first.
const Interest* find(const InterestReport& report, const std::string& account) {
  for (const auto& i : *report.InterestTimelineBreakdown)
    if (i.Account == account) return &i;
  return nullptr;
}

TEST(LiabilityInterest, LoanSeries) {
  Ledger l;
  l.SetPostings({
      MakePosting(DaysAgo(60), "Liabilities:Loan", "INR", -100, -100, "Bank"),
      MakePosting(DaysAgo(60), "Assets:Checking", "INR", 100, 100, "Bank"),
      MakePosting(DaysAgo(30), "Liabilities:Loan", "INR", 25, 25, "EMI"),
      MakePosting(DaysAgo(30), "Expenses:Interest:Loan", "INR", 5, 5, "EMI"),
      MakePosting(DaysAgo(30), "Assets:Checking", "INR", -30, -30, "EMI"),
      // Booked below the loan's name: not this loan's interest.
      MakePosting(DaysAgo(30), "Expenses:Interest:Loan:Extra", "INR", 9, 9, "EMI"),
      // Repaid in full with its interest.
      MakePosting(DaysAgo(20), "Liabilities:Car", "INR", -200, -200, "Car"),
      MakePosting(DaysAgo(10), "Liabilities:Car", "INR", 200, 200, "Car"),
      MakePosting(DaysAgo(10), "Expenses:Interest:Car", "INR", 2, 2, "Car"),
  });
  InterestReport report = GetInterest(l.snapshot(), Time::Now());
  ASSERT_TRUE(report.InterestTimelineBreakdown);
  // Only the two liability accounts have entries; interest booked under Loan:Extra does not make a
  // third.
  ASSERT_EQ(report.InterestTimelineBreakdown->size(), 2u);

  const Interest* loan = find(report, "Liabilities:Loan");
  ASSERT_TRUE(loan && loan->OverviewTimeline);
  const auto& points = *loan->OverviewTimeline;
  // 60 days ago up to today, both included. The index is the number of days since the drawing, so
  // points[30] is the day of the payment.
  ASSERT_EQ(points.size(), 61u);
  EXPECT_EQ(points.front().Date, DaysAgo(60));
  EXPECT_EQ(points.back().Date, Today());
  struct Want {
    size_t day;
    double drawn, repaid, interest;
  };
  // Day 29 is the last one before the payment. Day 30 adds 25 + 5 to repaid and 5 to interest;
  // counting the 9 of Loan:Extra would give 39 and 14. Day 60 shows that the sums are carried
  // forward over days without postings.
  for (const Want& w :
       {Want{0, 100, 0, 0}, Want{29, 100, 0, 0}, Want{30, 100, 30, 5}, Want{60, 100, 30, 5}}) {
    SCOPED_TRACE(w.day);
    EXPECT_DOUBLE_EQ(points[w.day].DrawnAmount, w.drawn);
    EXPECT_DOUBLE_EQ(points[w.day].RepaidAmount, w.repaid);
    EXPECT_DOUBLE_EQ(points[w.day].InterestAmount, w.interest);
  }

  const Interest* car = find(report, "Liabilities:Car");
  ASSERT_TRUE(car);
  // From 20 to 10 days ago, both included: the series ends on the day the debt reaches 0 and does
  // not run on to today.
  ASSERT_EQ(car->OverviewTimeline->size(), 11u);
  EXPECT_EQ(car->OverviewTimeline->back().Date, DaysAgo(10));
  EXPECT_DOUBLE_EQ(car->OverviewTimeline->back().InterestAmount, 2);
  // 202 paid back for 200 drawn is a cost, and costs are negative.
  EXPECT_LT(car->APR, 0);
}

TEST(LiabilityInterest, JSONForm) {
  Ledger l;
  std::string text;
  ASSERT_TRUE(json::Serialize(
      text, [&](json::Writer& w) { return WriteJSON(w, GetInterest(l.snapshot(), Time::Now())); }));
  // Without loans the value is null, not an empty array.
  EXPECT_EQ(text, R"({"interest_timeline_breakdown":null})");

  Ledger one;
  // Drawn today, the loan has a single point and no time has passed to work out a rate over. The
  // APR is then 0 and rate_status tells that no root was found.
  one.SetPostings({MakePosting(Today(), "Liabilities:Loan", "INR", -100, -100)});
  ASSERT_TRUE(json::Serialize(text, [&](json::Writer& w) {
    return WriteJSON(w, GetInterest(one.snapshot(), Time::Now()));
  }));
  EXPECT_EQ(text,
            R"({"interest_timeline_breakdown":[{"account":"Liabilities:Loan","overview_timeline":)"
            R"([{"date":")" +
                timetext::FormatRFC3339(Today()) +
                R"(","drawn_amount":100.0,"repaid_amount":0.0,"interest_amount":0.0}],)"
                R"("apr":0.0,"rate_status":"no_root"}]})");
}

TEST(LiabilityInterest, EqualsTheDailyRevaluation) {
  Ledger l;
  testing::Store(l, testing::GenerateJournal());
  InterestReport report = GetInterest(l.snapshot(), Time::Now());
  Time now = Time::Now();
  auto postings = LiabilityPostings(l.snapshot(), Time::Now());
  auto interestPostings = InterestPostings(l.snapshot());
  ASSERT_TRUE(report.InterestTimelineBreakdown);
  ASSERT_EQ(report.InterestTimelineBreakdown->size(), 3u);
  for (const auto& loan : *report.InterestTimelineBreakdown) {
    // The loan's own postings and the interest of exactly its name. Unlike the groups of the
    // balance report, accounts below it are not included.
    std::vector<Posting> s;
    for (const auto& p : postings)
      if (p.Account == loan.Account) s.push_back(p);
    std::string name = loan.Account.substr(std::string("Liabilities:").size());
    for (const auto& p : interestPostings)
      if (p.Account == "Expenses:Interest:" + name) s.push_back(p);
    ASSERT_TRUE(loan.OverviewTimeline);
    testing::ExpectSameSeries(testing::ReferenceLiabilityTimeline(l.snapshot(), s, now),
                              *loan.OverviewTimeline, loan.Account, &Overview::DrawnAmount,
                              &Overview::RepaidAmount, &Overview::InterestAmount);
    EXPECT_DOUBLE_EQ(loan.APR, service::APR(s, Time::Now())) << loan.Account;
  }
  // The car loan is repaid within the first year and its series stops there.
  EXPECT_LT(find(report, "Liabilities:CarLoan")->OverviewTimeline->size(), 400u);
  // The home loan is still owed, so its series has to reach today.
  EXPECT_EQ(find(report, "Liabilities:Homeloan")->OverviewTimeline->back().Date, Today());
}

}  // namespace
}  // namespace movra::reports::liabilities
