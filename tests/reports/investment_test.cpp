/*
 * Checks GetInvestment against small journals whose figures can be added up by hand. A Journal
 * collects the legs, SetPostings stores them in a Ledger, and the report is then computed from
 * that ledger's snapshot and the fixed kNow. One test covers the year borders, one the sums of a
 * card, and two the answers that have no income, no investment or no postings, including their
 * JSON.
 */
#include "reports/investment.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "journal_legs.h"
#include "support/ledger.h"

namespace movra::reports {
namespace {

using testing::Accounts;
using testing::Journal;
using testing::Ledger;
using testing::MemberNames;
using testing::ToJSON;

// Fixed, so the number of cards does not grow with the calendar. It lies in the financial year
// from 1 April 2024, so a journal that starts in June 2023 gives two cards, the second of them
// empty.
const Time kNow = Time::Date(2024, 5, 15);

TEST(InvestmentTest, CardsCoverEveryFinancialYearSplitOn31MarchAnd1April) {
  struct Case {
    const char* name;
    Time day;
    size_t card;  // index of the card that holds the posting
  };
  // 31 March 2022 shares a financial year with June 2021 and lands on card 0. 1 April 2023 is two
  // years later, on card 2, and 31 March 2024 still belongs to that card; one day more moves to
  // card 3.
  const Case cases[] = {
      {"31 March closes the first year", Time::Date(2022, 3, 31), 0},
      {"1 April after an empty year", Time::Date(2023, 4, 1), 2},
      {"31 March of that year", Time::Date(2024, 3, 31), 2},
      {"1 April opens the current year", Time::Date(2024, 4, 1), 3},
  };
  Ledger ledger;
  Journal journal;
  journal.Add(Time::Date(2021, 6, 1), {{"Expenses:Food", 10}, {"Assets:Checking", -10}});
  // The case name is stored as the payee, which is how the posting is found again on its card
  // below.
  for (const auto& c : cases)
    journal.Add(c.day, {{"Assets:Equity:NIFTY", 100}, {"Assets:Checking", -100}}, c.name);
  ledger.SetPostings(journal.postings());

  auto cards = GetInvestment(ledger.snapshot(), kNow).YearlyCards;
  // From the year of the first posting, June 2021, to the year of now, May 2024.
  ASSERT_EQ(cards.size(), 4u);
  for (size_t i = 0; i < cards.size(); ++i) {
    EXPECT_EQ(cards[i].StartDate, Time::Date(2021 + int(i), 4, 1)) << i;
    EXPECT_EQ(cards[i].EndDate, Time::Date(2022 + int(i), 3, 31)) << i;
  }
  // April 2022 to March 2023 has no postings, yet its card must stay in the list. Without it the
  // index would no longer equal the number of years since 2021.
  EXPECT_TRUE(cards[1].Postings.empty());
  for (const auto& c : cases) {
    const auto& postings = cards[c.card].Postings;
    bool found = std::any_of(postings.begin(), postings.end(),
                             [&](const Posting& p) { return p.Payee == c.name; });
    EXPECT_TRUE(found) << c.name;
  }
}

TEST(InvestmentTest, CardSumsIncomeTaxInvestmentExpenseAndSavingsRate) {
  Ledger ledger;
  Journal journal;
  const Time day = Time::Date(2023, 6, 1);
  // Income legs are negative in the journal and appear as positive sums on the card. The rest of
  // the legs keep their sign, so the tax refund of -2000 lowers the tax paid.
  journal
      .Add(day,
           {{"Assets:Checking", 90000}, {"Expenses:Tax", 10000}, {"Income:Salary:Acme", -100000}})
      .Add(day, {{"Assets:Checking", 5000}, {"Income:SalaryBonus", -5000}})
      .Add(day, {{"Assets:Debt:FD", 1000}, {"Income:Interest:FD", -1000}})
      .Add(day, {{"Assets:Checking", 2000}, {"Expenses:Tax", -2000}})        // refund
      .Add(day, {{"Expenses:Tax:Penalty", 300}, {"Assets:Checking", -300}})  // an expense
      .Add(day, {{"Expenses:Food", 4700}, {"Assets:Checking", -4700}})
      .Add(day, {{"Assets:Equity:NIFTY", 30000}, {"Assets:Checking", -30000}})
      .Add(day, {{"Assets:Checking:Savings", 500}, {"Assets:Checking", -500}})
      // A house bought with a loan is no investment; each repayment is.
      .Add(day, {{"Assets:House", 500000},
                 {"Liabilities:Homeloan", -400000},
                 {"Assets:Checking", -100000}})
      .Add(day, {{"Liabilities:Homeloan", 10000}, {"Assets:Checking", -10000}})
      .Add(day, {{"Liabilities:CreditCard", 2500}, {"Assets:Checking", -2500}});
  ledger.SetPostings(journal.postings());

  auto investment = GetInvestment(ledger.snapshot(), kNow);
  // Sorted here because this test fixes which postings count as investments, not their order.
  std::vector<std::string> invested = Accounts(investment.Assets);
  std::sort(invested.begin(), invested.end());
  // Plain checking and the house are left out, while the savings account below checking counts.
  // Homeloan appears once although it has two postings: the repayment of 10000 is in, the drawing
  // of -400000 is not.
  EXPECT_EQ(invested, (std::vector<std::string>{"Assets:Checking:Savings", "Assets:Debt:FD",
                                                "Assets:Equity:NIFTY", "Liabilities:CreditCard",
                                                "Liabilities:Homeloan"}));
  ASSERT_EQ(investment.YearlyCards.size(), 2u);
  const auto& card = investment.YearlyCards[0];
  EXPECT_EQ(card.StartDate, Time::Date(2023, 4, 1));
  EXPECT_EQ(card.Postings.size(), 5u);
  // 100000 + 5000: Income:SalaryBonus counts as salary too, although it is not a child of
  // Income:Salary.
  EXPECT_DOUBLE_EQ(card.GrossSalaryIncome, 105000);
  EXPECT_DOUBLE_EQ(card.GrossOtherIncome, 1000);
  // 10000 less the refund of 2000. The penalty booked below Expenses:Tax is not part of it.
  EXPECT_DOUBLE_EQ(card.NetTax, 8000);
  // 105000 + 1000 - 8000.
  EXPECT_DOUBLE_EQ(card.NetIncome, 98000);
  EXPECT_DOUBLE_EQ(card.NetInvestment, 500 + 1000 + 30000 + 10000 + 2500);
  // 300 of penalty and 4700 of food; the tax itself is not counted as an expense.
  EXPECT_DOUBLE_EQ(card.NetExpense, 5000);
  // Net investment over net income, 44000 of 98000, or about 44.9 percent.
  EXPECT_DOUBLE_EQ(card.SavingsRate, 44000.0 / 98000 * 100);
  EXPECT_TRUE(investment.YearlyCards[1].Postings.empty());
  EXPECT_EQ(investment.YearlyCards[1].SavingsRate, 0);
}

// 100 invested against an income of 0 would make the rate infinite, which JSON has no number for.
// The rate must therefore be exactly 0.
TEST(InvestmentTest, NoIncomeGivesSavingsRateZeroAndValidJSON) {
  Ledger ledger;
  ledger.SetPostings(
      Journal()
          .Add(Time::Date(2023, 6, 1), {{"Assets:Equity:NIFTY", 100}, {"Assets:Checking", -100}})
          .postings());
  auto investment = GetInvestment(ledger.snapshot(), kNow);
  ASSERT_EQ(investment.YearlyCards.size(), 2u);
  EXPECT_EQ(investment.YearlyCards[0].NetIncome, 0);
  EXPECT_EQ(investment.YearlyCards[0].SavingsRate, 0);

  std::string text = ToJSON(investment);
  rapidjson::Document doc;
  doc.Parse(text.c_str());
  // ToJSON returns an empty text when the writer refuses the value, and an empty text does not
  // parse, so this line catches both failures.
  ASSERT_FALSE(doc.HasParseError()) << text;
  EXPECT_EQ(MemberNames(doc), (std::vector<std::string>{"assets", "yearly_cards"}));
  const auto& card = doc["yearly_cards"][0];
  EXPECT_EQ(MemberNames(card),
            (std::vector<std::string>{"start_date", "end_date", "postings", "gross_salary_income",
                                      "gross_other_income", "net_tax", "net_income",
                                      "net_investment", "net_expense", "savings_rate"}));
  EXPECT_STREQ(card["start_date"].GetString(), "2023-04-01T00:00:00Z");
  EXPECT_STREQ(card["end_date"].GetString(), "2024-03-31T00:00:00Z");
  EXPECT_EQ(card["postings"][0]["account"], "Assets:Equity:NIFTY");
  // The second card has no postings; its list must still be written as an array and not as null.
  EXPECT_TRUE(doc["yearly_cards"][1]["postings"].IsArray());
}

TEST(InvestmentTest, EmptyTableGivesEmptyLists) {
  Ledger ledger;
  auto investment = GetInvestment(ledger.snapshot(), kNow);
  EXPECT_TRUE(investment.Assets.empty());
  EXPECT_TRUE(investment.YearlyCards.empty());
  EXPECT_EQ(ToJSON(investment), R"({"assets":[],"yearly_cards":[]})");

  // Postings without any investment give no cards either.
  ledger.SetPostings(
      Journal()
          .Add(Time::Date(2023, 6, 1), {{"Expenses:Food", 5}, {"Assets:Checking", -5}})
          .postings());
  EXPECT_TRUE(GetInvestment(ledger.snapshot(), kNow).YearlyCards.empty());
}

}  // namespace
}  // namespace movra::reports
