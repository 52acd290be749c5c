/*
 * Checks the three parts of the income report: the monthly income timeline, the yearly tax
 * timeline and the yearly cards. The tests build journals in which the parts start at different
 * dates, since the first income, the first tax and the first posting of any kind each set the
 * start of one part, while the fixed current date sets the end of all three. The remaining tests
 * cover the JSON members and journals without income or without postings.
 */
#include "reports/income.h"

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

// Lies in May 2024 and so in the financial year 2024-25, which makes May the last month and
// 2024-25 the last year in the results below.
const Time kNow = Time::Date(2024, 5, 15);

TEST(IncomeTest, TimelineHasEveryMonthFromTheFirstIncomeToNow) {
  Ledger ledger;
  // The food expense of December comes before any income and must not start the timeline. The
  // payees a to d serve as labels, so the result can be compared by name. The lower-case account
  // shows that letter case does not matter.
  ledger.SetPostings(
      Journal()
          .Add(Time::Date(2023, 12, 2), {{"Expenses:Food", 5}, {"Assets:Checking", -5}})
          .Add(Time::Date(2024, 1, 31), {{"Assets:Checking", 100}, {"Income:Salary", -100}}, "a")
          .Add(Time::Date(2024, 3, 1), {{"Assets:Checking", 200}, {"Income:Interest", -200}}, "b")
          .Add(Time::Date(2024, 3, 31), {{"Assets:Checking", 300}, {"income:gift", -300}}, "c")
          .Add(Time::Date(2024, 4, 1), {{"Assets:Checking", 400}, {"Income:Salary", -400}}, "d")
          .postings());
  auto timeline = GetIncome(ledger.snapshot(), kNow).IncomeTimeline;

  struct Month {
    Time date;
    std::vector<std::string> payees;
  };
  // Months without income, here February and the current month of May, are kept with an empty
  // list. Entries on 1 and 31 March land in the same month.
  const std::vector<Month> expected = {{Time::Date(2024, 1, 1), {"a"}},
                                       {Time::Date(2024, 2, 1), {}},
                                       {Time::Date(2024, 3, 1), {"b", "c"}},
                                       {Time::Date(2024, 4, 1), {"d"}},
                                       {Time::Date(2024, 5, 1), {}}};
  ASSERT_EQ(timeline.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(timeline[i].Date, expected[i].date) << i;
    std::vector<std::string> payees;
    for (const auto& p : timeline[i].Postings) payees.push_back(p.Payee);
    EXPECT_EQ(payees, expected[i].payees) << i;
  }
}

TEST(IncomeTest, TaxTimelineAndCardsSplitOn31MarchAnd1April) {
  Ledger ledger;
  // The refund of 2000 sits on 1 April, one day after the last tax of the year before, and is
  // booked under a lower-case name. The food expense of 2021 makes the cards start a year before
  // the tax timeline.
  ledger.SetPostings(
      Journal()
          .Add(Time::Date(2021, 5, 1), {{"Expenses:Food", 5}, {"Assets:Checking", -5}})
          .Add(Time::Date(2022, 4, 1),
               {{"Assets:Checking", 90000}, {"Expenses:Tax", 10000}, {"Income:Salary", -100000}})
          .Add(Time::Date(2023, 3, 31), {{"Expenses:Tax", 500}, {"Assets:Checking", -500}})
          .Add(Time::Date(2023, 4, 1), {{"Assets:Checking", 2000}, {"expenses:tax", -2000}})
          .Add(Time::Date(2023, 4, 1), {{"Expenses:Tax:Penalty", 70}, {"Assets:Checking", -70}})
          .postings());
  auto income = GetIncome(ledger.snapshot(), kNow);

  ASSERT_EQ(income.TaxTimeline.size(), 3u);  // from 2022-23, the year of the first tax
  EXPECT_EQ(income.TaxTimeline[0].StartDate, Time::Date(2022, 4, 1));
  EXPECT_EQ(income.TaxTimeline[0].EndDate, Time::Date(2023, 3, 31));
  EXPECT_EQ(income.TaxTimeline[0].Postings.size(), 2u);
  // The refund counts as tax, but Expenses:Tax:Penalty, paid on the same day, does not:
  // sub-accounts of the tax account are left out.
  EXPECT_EQ(Accounts(income.TaxTimeline[1].Postings), std::vector<std::string>{"expenses:tax"});
  // The current year is listed even though no tax has been paid in it yet.
  EXPECT_TRUE(income.TaxTimeline[2].Postings.empty());

  struct Card {
    Time start;
    double gross, tax, net;
  };
  // Income is negative in the journal and positive on the card. For 2022-23 the tax is 10000 +
  // 500, which leaves 100000 - 10500 = 89500. A year with only a refund has a negative tax and so
  // a net income of 0 - (-2000) = 2000.
  const std::vector<Card> expected = {{Time::Date(2021, 4, 1), 0, 0, 0},
                                      {Time::Date(2022, 4, 1), 100000, 10500, 89500},
                                      {Time::Date(2023, 4, 1), 0, -2000, 2000},
                                      {Time::Date(2024, 4, 1), 0, 0, 0}};
  ASSERT_EQ(income.YearlyCards.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& card = income.YearlyCards[i];
    EXPECT_EQ(card.StartDate, expected[i].start) << i;
    // One year on and one day back: a start of 1 April 2022 gives an end of 31 March 2023.
    EXPECT_EQ(card.EndDate, expected[i].start.AddDate(1, 0, -1)) << i;
    EXPECT_DOUBLE_EQ(card.GrossIncome, expected[i].gross) << i;
    EXPECT_DOUBLE_EQ(card.NetTax, expected[i].tax) << i;
    EXPECT_DOUBLE_EQ(card.NetIncome, expected[i].net) << i;
  }
  // A card carries only its income postings; the tax enters through the totals alone.
  EXPECT_EQ(Accounts(income.YearlyCards[1].Postings), std::vector<std::string>{"Income:Salary"});
}

TEST(IncomeTest, JournalWithoutIncomeHasZeroCardsAndEmptyTimelines) {
  Ledger ledger;
  ledger.SetPostings(
      Journal()
          .Add(Time::Date(2023, 1, 10), {{"Expenses:Food", 5}, {"Assets:Checking", -5}})
          .postings());
  auto income = GetIncome(ledger.snapshot(), kNow);
  EXPECT_TRUE(income.IncomeTimeline.empty());
  EXPECT_TRUE(income.TaxTimeline.empty());
  // The cards follow the first posting of any kind, here in January 2023, so they exist although
  // there is neither income nor tax.
  ASSERT_EQ(income.YearlyCards.size(), 3u);  // 2022-23, 2023-24, 2024-25

  std::string text = ToJSON(income);
  rapidjson::Document doc;
  doc.Parse(text.c_str());
  // Ends the test on text that does not parse, because the member lookups below need a valid
  // document.
  ASSERT_FALSE(doc.HasParseError()) << text;
  // The names are compared as a list, so their order is checked too.
  EXPECT_EQ(MemberNames(doc),
            (std::vector<std::string>{"income_timeline", "tax_timeline", "yearly_cards"}));
  EXPECT_TRUE(doc["income_timeline"].IsArray());
  EXPECT_EQ(MemberNames(doc["yearly_cards"][0]),
            (std::vector<std::string>{"start_date", "end_date", "postings", "gross_income",
                                      "net_tax", "net_income"}));
  EXPECT_STREQ(doc["yearly_cards"][0]["start_date"].GetString(), "2022-04-01T00:00:00Z");
  EXPECT_EQ(doc["yearly_cards"][0]["gross_income"].GetDouble(), 0);
}

TEST(IncomeTest, TimelineAndTaxMembersInOrder) {
  // The fields are filled by position, so reordering the members of Income or Tax would break
  // these two lines.
  Income month{Time::Date(2024, 1, 1), {}};
  Tax year{Time::Date(2023, 4, 1), Time::Date(2024, 3, 31), {}};
  EXPECT_EQ(ToJSON(month), R"({"date":"2024-01-01T00:00:00Z","postings":[]})");
  EXPECT_EQ(ToJSON(year),
            R"({"start_date":"2023-04-01T00:00:00Z","end_date":"2024-03-31T00:00:00Z",)"
            R"("postings":[]})");
}

TEST(IncomeTest, EmptyTableGivesEmptyLists) {
  Ledger ledger;
  auto income = GetIncome(ledger.snapshot(), kNow);
  // With no postings there is no first date to start from, so the cards are missing as well, and
  // all three parts are written as empty lists.
  EXPECT_EQ(ToJSON(income), R"({"income_timeline":[],"tax_timeline":[],"yearly_cards":[]})");
}

}  // namespace
}  // namespace movra::reports
