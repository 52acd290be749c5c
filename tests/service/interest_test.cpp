// Interest recognised from the store's interest cache, which is built once
// per generation of the tables.
#include "service/interest.h"

#include <gtest/gtest.h>

#include "support/ledger_db.h"

namespace movra::service {
namespace {

using testing::LedgerDB;
using testing::MakePosting;

TEST(IsInterest, PairsByDatePayeeAndNegatedAmount) {
  LedgerDB l;
  Time d = Time::Date(2023, 6, 30);
  l.SetPostings({MakePosting(d, "Income:Interest:Bank", "INR", -100, -100, "Bank"),
                 MakePosting(d, "Assets:Checking", "INR", 100, 100, "Bank"),
                 MakePosting(d, "income:interest:Other", "INR", -50, -50, "Other")});
  struct Case {
    Posting p;
    bool interest;
  } cases[] = {
      {MakePosting(d, "Assets:Checking", "INR", 100, 100, "Bank"), true},
      {MakePosting(d, "Assets:Checking", "INR", 100.01, 100.01, "Bank"), false},
      {MakePosting(d, "Assets:Checking", "INR", 100, 100, "Bank2"), false},
      {MakePosting(d.AddDate(0, 0, 1), "Assets:Checking", "INR", 100, 100, "Bank"), false},
      // The account pattern ignores letter case.
      {MakePosting(d, "Assets:Checking", "INR", 50, 50, "Other"), true},
      {MakePosting(d, "Expenses:Interest:Loan", "INR", 7, 7), true},
      {MakePosting(d, "Expenses:Interest", "INR", 7, 7), false},
      {MakePosting(d, "Expenses:Interest:Loan", "USD", 7, 7), false},
      {MakePosting(d, "Assets:Checking", "USD", 100, 100, "Bank"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.p.Account + " " + c.p.Payee + " " + c.p.Commodity);
    EXPECT_EQ(IsInterest(*l.snapshot().interest, c.p), c.interest);
  }
  // Built once until cleared.
  l.SetPostings({});
  EXPECT_TRUE(IsInterest(*l.snapshot().interest, cases[0].p));
  l.ResetCaches();
  EXPECT_FALSE(IsInterest(*l.snapshot().interest, cases[0].p));
}

}  // namespace
}  // namespace movra::service
