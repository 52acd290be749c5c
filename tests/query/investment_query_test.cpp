/*
 * Compares the investment report's selection over a snapshot with the SQL query that defines it,
 * by posting ID. Both sides read one ledger, so its journal has to be set before either runs.
 */
#include <gtest/gtest.h>

#include "query/query.h"
#include "reports/investment.h"
#include "reports/journal_legs.h"
#include "support/ledger_db.h"

namespace movra::reports {
namespace {

using testing::Journal;
using testing::LedgerDB;

const Time kNow = Time::Date(2024, 5, 15);

// The selection in memory against the posting query it stands for.
TEST(InvestmentTest, InvestmentsAreWhatTheInvestmentQuerySelects) {
  LedgerDB ledger;
  Journal journal;
  const Time day = Time::Date(2023, 6, 1);
  journal.Add(day, {{"assets:equity:x", 10}, {"ASSETS:CHECKING", -10}})
      .Add(day, {{"Assets:Checking:Wallet", 20}, {"Assets:Checking", -20}})
      .Add(day, {{"Assets:Equity:Y", 30}, {"liabilities:card", -30}})
      .Add(day.AddDate(0, 0, 1), {{"LIABILITIES:card", 30}, {"Assets:Equity:Y", -30}})
      .Add(day, {{"Liabilities:Loan", 0}, {"Assets:Debt", 5}, {"Income:Interest", -5}})
      .Add(day, {{"Assetsx", 7}, {"Expenses:Food", -7}})
      .Add(day, {{"Assets:Equity:Z", -40}, {"Assets:Checking", 40}});
  ledger.SetPostings(journal.postings());

  // The AND conditions bind first, then OR adds repayments. Assets:Equity:Y drops out because a
  // liability shares its transaction, and so does Assets:Debt, although its loan leg is 0;
  // "LIABILITIES:card" at +30 comes in through the OR.
  auto expected = query::Query::Init(ledger.db())
                      .Like("Assets:%")
                      .NotLike("Assets:Checking")
                      .Where(
                          "transaction_id not in (select transaction_id from postings p where "
                          "p.account like ? and p.transaction_id = transaction_id)",
                          "Liabilities:%")
                      .Or("account like ? and amount > 0", "Liabilities:%")
                      .All();
  // Without this, two empty selections would count as equal.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(testing::IDs(GetInvestment(ledger.snapshot(), kNow).Assets), testing::IDs(expected));
}

}  // namespace
}  // namespace movra::reports
