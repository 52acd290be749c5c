/*
 * Checks which postings GetRepayment lists, in which order, and which of them carry a market
 * value. An empty ledger gives an empty array; a mixed one has its result compared as pairs of
 * account and amount.
 */
#include "reports/liabilities/repayment.h"

#include <gtest/gtest.h>

#include "reports/report_fixture.h"

namespace movra::reports::liabilities {
namespace {

using testing::DaysAgo;
using testing::Ledger;
using testing::MakePosting;

TEST(LiabilityRepayment, RepaymentsThenInterest) {
  Ledger l;
  std::string text;
  ASSERT_TRUE(json::Serialize(text, [&](json::Writer& w) {
    return WriteJSON(w, GetRepayment(l.snapshot(), Time::Now()));
  }));
  EXPECT_EQ(text, R"({"repayments":[]})");

  Ledger loan;
  // The drawing of -100 must not be listed, nor the interest booked on plain Expenses:Interest,
  // which names no loan.
  loan.SetPostings({
      MakePosting(DaysAgo(90), "Liabilities:Loan", "INR", -100, -100),
      MakePosting(DaysAgo(60), "Expenses:Interest:Loan", "INR", 6, 6),
      MakePosting(DaysAgo(60), "Liabilities:Loan", "INR", 24, 24),
      MakePosting(DaysAgo(30), "Liabilities:Loan", "INR", 25, 25),
      MakePosting(DaysAgo(30), "Expenses:Interest:Loan", "INR", 5, 5),
      MakePosting(DaysAgo(30), "Liabilities:Card", "USD", 2, 160),
      MakePosting(DaysAgo(30), "Expenses:Interest", "INR", 1, 1),
  });
  auto repayments = GetRepayment(loan.snapshot(), Time::Now()).Repayments;
  std::vector<std::pair<std::string, double>> got;
  for (const auto& p : repayments) got.emplace_back(p.Account, p.Amount);
  // Repayments come first and interest after them, both from oldest to newest, although the
  // interest of 6 was stored ahead of the repayment of 24. On the same day Card precedes Loan, the
  // reverse of their order in the input.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, double>>{{"Liabilities:Loan", 24},
                                                              {"Liabilities:Card", 160},
                                                              {"Liabilities:Loan", 25},
                                                              {"Expenses:Interest:Loan", 6},
                                                              {"Expenses:Interest:Loan", 5}}));
  // Repayments are valued at today's price; interest postings are not valued.
  EXPECT_DOUBLE_EQ(repayments[0].MarketAmount, 24);
  // For the 2 USD the market value is in the default currency: 160, not 2.
  EXPECT_DOUBLE_EQ(repayments[1].MarketAmount, 160);
  EXPECT_EQ(repayments[3].MarketAmount, 0);
}

}  // namespace
}  // namespace movra::reports::liabilities
