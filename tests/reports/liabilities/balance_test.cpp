/*
 * Checks the drawn, repaid, balance and interest figures and the APR that liabilities get per
 * account group. The first tests compare GetBalance with figures worked out by hand, for stored
 * postings dated back from today, and fix the JSON text. The last one calls ComputeBreakdown on a
 * generated journal and adds up the same figures again from the plain definition, group by group.
 */
#include "reports/liabilities/balance.h"

#include <gtest/gtest.h>

#include "accounting/accounting.h"
#include "reports/liabilities/postings.h"
#include "reports/report_fixture.h"
#include "service/xirr.h"

namespace movra::reports::liabilities {
namespace {

using testing::DaysAgo;
using testing::Ledger;
using testing::MakePosting;

// The figures expected for one group. Drawings are negative in the journal but positive here, as
// is the balance still owed.
struct Row {
  std::string group;
  double drawn, repaid, balance, interest;
};

TEST(LiabilityBalance, Groups) {
  struct Case {
    std::string name;
    std::vector<Posting> postings;
    std::vector<Row> rows;
  };
  // In these rows interest equals repaid + balance - drawn. For the loan of 100 that is 30 + 75 -
  // 100 = 5. A parent group has a row of its own that sums its children: 100 and 1000 drawn below
  // Liabilities:Loan give 1100 there.
  std::vector<Case> cases = {
      {"no postings", {}, {}},
      // 100 drawn; a payment of 30 is 25 principal and 5 interest.
      {"loan of 100",
       {MakePosting(DaysAgo(60), "Liabilities:Loan", "INR", -100, -100, "Bank"),
        MakePosting(DaysAgo(60), "Assets:Checking", "INR", 100, 100, "Bank"),
        MakePosting(DaysAgo(30), "Liabilities:Loan", "INR", 25, 25, "EMI"),
        MakePosting(DaysAgo(30), "Expenses:Interest:Loan", "INR", 5, 5, "EMI"),
        MakePosting(DaysAgo(30), "Assets:Checking", "INR", -30, -30, "EMI")},
       {{"Liabilities", 100, 30, 75, 5}, {"Liabilities:Loan", 100, 30, 75, 5}}},
      // Interest on a name without its own liability account still counts
      // in the groups above that name.
      {"interest below the loan",
       {MakePosting(DaysAgo(60), "Liabilities:Loan", "INR", -100, -100),
        MakePosting(DaysAgo(30), "Expenses:Interest:Loan:Extra", "INR", 7, 7),
        MakePosting(DaysAgo(30), "Expenses:Interest:Other", "INR", 3, 3)},
       {{"Liabilities", 100, 10, 100, 10}, {"Liabilities:Loan", 100, 7, 100, 7}}},
      {"two loans",
       {MakePosting(DaysAgo(60), "Liabilities:Loan:Car", "INR", -100, -100),
        MakePosting(DaysAgo(60), "Liabilities:Loan:Home", "INR", -1000, -1000),
        MakePosting(DaysAgo(30), "Liabilities:Loan:Home", "INR", 1000, 1000),
        MakePosting(DaysAgo(30), "Expenses:Interest:Loan:Home", "INR", 20, 20)},
       {{"Liabilities", 1100, 1020, 100, 20},
        {"Liabilities:Loan", 1100, 1020, 100, 20},
        {"Liabilities:Loan:Car", 100, 0, 100, 0},
        {"Liabilities:Loan:Home", 1000, 1020, 0, 20}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ledger l;
    l.SetPostings(c.postings);
    auto got = GetBalance(l.snapshot(), Time::Now()).LiabilityBreakdowns;
    // The exact count also proves that interest names such as Loan:Extra and Other do not create
    // groups of their own.
    ASSERT_EQ(got.size(), c.rows.size());
    for (const auto& row : c.rows) {
      SCOPED_TRACE(row.group);
      // Checked before the lookup by key, which would otherwise add an empty entry for a group
      // that is not there.
      ASSERT_TRUE(got.count(row.group));
      const AssetBreakdown& b = got[row.group];
      EXPECT_EQ(b.Group, row.group);
      EXPECT_DOUBLE_EQ(b.DrawnAmount, row.drawn);
      EXPECT_DOUBLE_EQ(b.RepaidAmount, row.repaid);
      EXPECT_DOUBLE_EQ(b.BalanceAmount, row.balance);
      EXPECT_DOUBLE_EQ(b.InterestAmount, row.interest);
    }
  }
}

// APR carries the sign of a cost: a loan that costs 10 % a year, drawn four
// years ago and repaid with its interest today, shows -10.
TEST(LiabilityBalance, APR) {
  Ledger l;
  // 1461 days are four years with one leap day. 1000 at 10 % a year grows to 1000 * 1.1^4 =
  // 1464.1, so the interest paid is 464.1.
  l.SetPostings({MakePosting(DaysAgo(1461), "Liabilities:Loan", "INR", -1000, -1000),
                 MakePosting(testing::Today(), "Liabilities:Loan", "INR", 1000, 1000),
                 MakePosting(testing::Today(), "Expenses:Interest:Loan", "INR", 464.1, 464.1)});
  auto got = GetBalance(l.snapshot(), Time::Now()).LiabilityBreakdowns;
  EXPECT_NEAR(got["Liabilities:Loan"].APR, -10, 1e-3);
  // The parent has the same postings as its only loan and so the same rate.
  EXPECT_NEAR(got["Liabilities"].APR, -10, 1e-3);

  // Drawn a year ago and still owed in full, nothing booked as interest.
  Ledger open;
  // What is still owed counts as if it were paid back today: 1000 against 1000 drawn, a cost of 0.
  open.SetPostings({MakePosting(DaysAgo(366), "Liabilities:Loan", "INR", -1000, -1000)});
  EXPECT_NEAR(GetBalance(open.snapshot(), Time::Now()).LiabilityBreakdowns["Liabilities:Loan"].APR,
              0, 1e-3);
}

TEST(LiabilityBalance, JSONForm) {
  Ledger l;
  std::string text;
  ASSERT_TRUE(json::Serialize(
      text, [&](json::Writer& w) { return WriteJSON(w, GetBalance(l.snapshot(), Time::Now())); }));
  // No liabilities give an empty object, not null.
  EXPECT_EQ(text, R"({"liability_breakdowns":{}})");
  Ledger one;
  one.SetPostings({MakePosting(DaysAgo(9), "Liabilities:Loan", "INR", -100, -100)});
  ASSERT_TRUE(json::Serialize(text, [&](json::Writer& w) {
    return WriteJSON(w, GetBalance(one.snapshot(), Time::Now()));
  }));
  // Only the text before the rate is compared. If the key were gone, find would give npos, substr
  // the whole text, and the comparison would fail.
  EXPECT_EQ(text.substr(0, text.find("\"apr\"")),
            R"({"liability_breakdowns":{"Liabilities":{"group":"Liabilities","drawn_amount":100.0,)"
            R"("repaid_amount":0.0,"interest_amount":0.0,"balance_amount":100.0,)");
}

TEST(LiabilityBalance, EqualsTheDefinitionOnAGeneratedJournal) {
  Ledger l;
  testing::Store(l, testing::GenerateJournal());
  auto postings = LiabilityPostings(l.snapshot(), Time::Now());
  auto interestPostings = InterestPostings(l.snapshot());
  auto got = ComputeBreakdown(l.snapshot(), postings, interestPostings, Time::Now());
  EXPECT_EQ(got.size(), 4u);
  for (const auto& [group, b] : got) {
    SCOPED_TRACE(group);
    // Gathers the postings of this group: liability postings at or below it, then the interest
    // that belongs to it.
    std::vector<Posting> s;
    for (const auto& p : postings)
      if (accounting::IsSameOrParent(p.Account, group)) s.push_back(p);
    // Interest is matched through the liability it names: Expenses:Interest:Homeloan without its
    // first two parts is Homeloan, compared as Liabilities:Homeloan.
    for (const auto& p : interestPostings)
      if (accounting::IsSameOrParent("Liabilities:" + p.RestName(2), group)) s.push_back(p);
    double drawn = 0, repaid = 0, balance = 0;
    for (const auto& p : s) {
      bool interest = service::IsInterest(*l.snapshot().interest, p);
      // Interest is never a drawing, whatever its sign. An amount of 0 passes this test and the
      // next one and adds nothing to either sum.
      if (p.Amount <= 0 && !interest) drawn += -p.Amount;
      // Interest is included here: a payment of 25 principal and 5 interest repays 30.
      if (p.Amount >= 0) repaid += p.Amount;
      // The balance is taken at market value and with its sign turned, so that a debt is positive.
      // Interest is left out because paying it does not reduce the debt.
      if (!interest) balance += -p.MarketAmount;
    }
    EXPECT_TRUE(testing::Close(drawn, b.DrawnAmount));
    EXPECT_TRUE(testing::Close(repaid, b.RepaidAmount));
    EXPECT_TRUE(testing::Close(balance, b.BalanceAmount));
    // Interest is what repayments and remaining debt exceed the drawings by, so it also takes in
    // any change in the market value of the debt.
    EXPECT_TRUE(testing::Close((repaid + balance) - drawn, b.InterestAmount));
    EXPECT_DOUBLE_EQ(service::APR(s, Time::Now()), b.APR);
  }
  // These two lines check the journal itself: it holds a loan that is paid off and one that bears
  // interest, so the loop above has compared both kinds.
  EXPECT_TRUE(testing::Close(0, got["Liabilities:CarLoan"].BalanceAmount));
  EXPECT_GT(got["Liabilities:Homeloan"].InterestAmount, 0);
}

}  // namespace
}  // namespace movra::reports::liabilities
