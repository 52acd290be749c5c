/*
 * Feeds GetDiagnosis a journal with deliberate mistakes next to entries that only just pass, and
 * checks which issues come back, in which order and with which wording. The first test flattens
 * each issue into one string, so that a missing, extra or reordered issue shows up in a single
 * comparison. The second makes sure that an ordinary journal yields nothing, and also covers the
 * empty JSON list and the date format.
 */
#include "reports/diagnosis.h"

#include <gtest/gtest.h>

#include "support/ledger.h"

namespace movra::reports::diagnosis {
namespace {

using testing::MakePosting;
using testing::MakePrice;

// All days fall in April 2023; the one posting that must lie before the first price spells out its
// date in March instead.
Time day(int d) { return Time::Date(2023, 4, d); }

TEST(Diagnosis, FindsEachRulesEntriesWithItsTexts) {
  testing::Ledger ldb;
  // Amounts come in pairs around the tolerances. A balance of -0.005 passes and -0.02 is reported;
  // an income entry of 0.01 passes and 0.02 is reported; an expense entry of -0.01 passes and -2.5
  // is reported. For unit prices, 10.00005 against 10 passes, while 20.0004 / 2 = 10.0002 is
  // reported.
  ldb.SetPostings({
      // -5 units on the 2nd, back to +5 on the 5th: one issue, dated the 2nd.
      MakePosting(day(1), "Assets:Equity:ABC", "ABC", 5, 50),
      MakePosting(day(2), "Assets:Equity:ABC", "ABC", -10, -100),
      MakePosting(day(3), "Assets:Equity:ABC", "ABC", -1, -10),
      MakePosting(day(5), "Assets:Equity:ABC", "ABC", 11, 110),
      // A purchase and a sale on one day closing at 0.
      MakePosting(day(1), "Assets:Checking", "INR", -100, -100),
      MakePosting(day(1), "Assets:Checking", "INR", 100, 100),
      MakePosting(day(1), "Assets:Small", "INR", -0.005, -0.005),
      MakePosting(day(1), "Assets:Wallet", "INR", -0.02, -0.02),
      MakePosting(day(1), "Income:Salary", "INR", 0.01, 0.01),
      MakePosting(day(4), "Income:Salary", "INR", 0.02, 0.02),
      MakePosting(day(1), "Expenses:Food", "INR", -0.01, -0.01),
      MakePosting(day(6), "Expenses:Food", "INR", -2.5, -2.5),
      MakePosting(day(6), "Expenses:Food", "INR", 7, 7),
      // Journal unit prices against the fetched 10 of the 1st.
      MakePosting(day(3), "Assets:Equity:NIFTY", "NIFTY", 1, 10.00005),
      MakePosting(day(4), "Assets:Equity:NIFTY", "NIFTY", 2, 20.0004),
      // Bought before the first fetched price: nothing to compare with.
      MakePosting(Time::Date(2023, 3, 30), "Assets:Equity:NIFTY", "NIFTY", 3, 27),
  });
  // The price of 99 is dated after all the postings, so using the latest price instead of the one
  // known on the posting's day would turn the passing purchase of the 3rd into a mismatch.
  ldb.SetPrices("1", {MakePrice(day(1), "NIFTY", 10), MakePrice(day(10), "NIFTY", 99)});

  auto issues = GetDiagnosis(ldb.snapshot(), Time::Now());
  std::vector<std::string> details;
  // Level, summary and details are joined with a bar; the descriptions are the same for each rule
  // and are checked once per rule further down.
  for (const auto& i : issues) details.push_back(i.Level + "|" + i.Summary + "|" + i.Details);
  // The order is part of the contract: negative balances by account, then credit, debit and price
  // issues. Of the two price issues, 4 April is listed before 30 March. Amounts and prices are
  // printed with four decimals, so 27 / 3 appears as 9.0000.
  EXPECT_EQ(details,
            (std::vector<std::string>{
                "danger|Negative Balance|<b>Assets:Equity:ABC</b> account went negative on 02 "
                "Apr 2023",
                "danger|Negative Balance|<b>Assets:Wallet</b> account went negative on 01 Apr "
                "2023",
                "danger|Credit Entry|<b>0.0200</b> got credited to <b>Income:Salary</b> on 04 "
                "Apr 2023",
                "danger|Debit Entry|<b>-2.5000</b> got debited from <b>Expenses:Food</b> on 06 "
                "Apr 2023",
                "warning|Unit Price Mismatch|04 Apr 2023\tAssets:Equity:NIFTY\t2.0000 @ "
                "<b>10.0002</b> INR <br />doesn't match the price 01 Apr 2023 <b>10.0000</b> "
                "fetched from external system",
                "warning|Unit Price Mismatch|30 Mar 2023\tAssets:Equity:NIFTY\t3.0000 @ "
                "<b>9.0000</b> INR <br />has no price to compare with: no price was known on "
                "that day (the first is of 01 Apr 2023)",
            }));
  // The indexes follow the list above: 0 is the first negative balance, 2 the credit entry, 3 the
  // debit entry and 4 the first price mismatch.
  EXPECT_EQ(issues[0].Description,
            "The running balance of an <b>asset</b> account is not supposed to go negative at "
            "any time. This issue typically happens due to incorrect transaction entries.");
  EXPECT_EQ(issues[2].Description, "Income account should never have credit entry.");
  EXPECT_EQ(issues[3].Description, "Expense Account should never have debit entry.");
  EXPECT_EQ(issues[4].Description,
            "Unit price used in the journal doesn't match the price fetched from external "
            "system.");

  // One issue is enough to fix the member names and their order. The bold tags in the details
  // reach the JSON unescaped.
  std::string text;
  ASSERT_TRUE(json::Serialize(
      text, [&](json::Writer& w) { return WriteJSON(w, std::vector<Issue>{issues[2]}); }));
  EXPECT_EQ(text,
            R"({"issues":[{"level":"danger","summary":"Credit Entry","description":"Income )"
            R"(account should never have credit entry.","details":"<b>0.0200</b> got credited )"
            R"(to <b>Income:Salary</b> on 04 Apr 2023"}]})");
}

TEST(Diagnosis, CleanJournalHasNoIssues) {
  testing::Ledger ldb;
  // Salary is booked as a negative income amount, the normal direction, and checking stays at 100
  // - 20 = 80. ABC has no fetched price at all and raises no price issue, unlike NIFTY above,
  // whose first price merely came too late for one purchase.
  ldb.SetPostings({MakePosting(day(1), "Assets:Checking", "INR", 100, 100),
                   MakePosting(day(1), "Income:Salary", "INR", -100, -100),
                   MakePosting(day(2), "Assets:Equity:ABC", "ABC", 2, 20),
                   MakePosting(day(2), "Assets:Checking", "INR", -20, -20)});
  EXPECT_TRUE(GetDiagnosis(ldb.snapshot(), Time::Now()).empty());
  std::string text;
  ASSERT_TRUE(
      json::Serialize(text, [&](json::Writer& w) { return WriteJSON(w, std::vector<Issue>{}); }));
  // No issues are written as an empty list, not as null.
  EXPECT_EQ(text, R"({"issues":[]})");
  // A day below 10 is padded with a zero.
  EXPECT_EQ(FormatDate(Time::Date(2023, 12, 5)), "05 Dec 2023");
}

}  // namespace
}  // namespace movra::reports::diagnosis
