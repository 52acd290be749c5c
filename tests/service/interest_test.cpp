// Interest recognised from the snapshot's interest cache.
#include "service/interest.h"

#include <gtest/gtest.h>

#include "support/ledger.h"

namespace movra::service {
namespace {

using testing::MakePosting;

// Income rows are the side that gets matched: a receipt of 100 needs an income row of -100 with
// the same date and payee, so 100.01 or the next day fails.
TEST(IsInterest, PairsByDatePayeeAndNegatedAmount) {
  testing::Ledger l;
  Time d = Time::Date(2023, 6, 30);
  l.SetPostings({MakePosting(d, "Income:Interest:Bank", "INR", -100, -100, "Bank"),
                 MakePosting(d, "Assets:Checking", "INR", 100, 100, "Bank"),
                 MakePosting(d, "income:interest:Other", "INR", -50, -50, "Other")});
  // Expenses under Expenses:Interest: count without any counterpart row, which is why the loan
  // case passes although nothing in the ledger matches it. The bare account lacks the sub-account
  // and fails, and so does any case in USD, even one whose date, payee and amount would pair.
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
}

}  // namespace
}  // namespace movra::service
