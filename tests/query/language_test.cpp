/*
 * Checks the query language by parsing text and comparing which of ten fixed postings it selects.
 * The fixture turns a table of rows into an indexed snapshot; the ids helper runs Parse and Select
 * on it and returns posting IDs, so an expected result can be read straight off the table. Further
 * cases cover the term named in an error, the limit on terms, readers that accept fewer fields,
 * and the strict day format used outside queries.
 */
#include "query/language.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "service/postings.h"

namespace movra::query {
namespace {

// The fields follow the order of the initialisers in the table. The note comes last with a
// default, so that rows without one can leave it out.
struct Row {
  uint64_t id;
  const char* transaction;
  Time date;
  const char* payee;
  const char* account;
  const char* commodity;
  double quantity, amount;
  const char* note = "";
};

// Five transactions over 2019-2024, with the date edges of a financial year
// and amounts on both sides of the comparisons below.
const Row kRows[] = {
    {1, "t1", Time::Date(2019, 3, 5), "Big Bazaar", "Expenses:Food", "INR", 1200, 1200,
     "Receipt 114\n:groceries:"},
    {2, "t1", Time::Date(2019, 3, 5), "Big Bazaar", "Assets:Checking", "INR", -1200, -1200,
     "Receipt 114"},
    {3, "t2", Time::Date(2019, 4, 1), "Salary ACME", "Income:Salary", "INR", -50000, -50000},
    {4, "t2", Time::Date(2019, 4, 1), "Salary ACME", "Assets:Checking", "INR", 50000, 50000},
    {5, "t3", Time::Date(2020, 3, 31), "Fund house", "Assets:Equity:NIFTY", "NIFTY", 10, 1500},
    {6, "t3", Time::Date(2020, 3, 31), "Fund house", "Assets:Checking", "INR", -1500, -1500},
    {7, "t4", Time::Date(2023, 4, 1), "Landlord", "Expenses:Rent", "INR", 20000, 20000,
     "April rent, flat 4B"},
    {8, "t4", Time::Date(2023, 4, 1), "Landlord", "Assets:Checking", "INR", -20000, -20000},
    {9, "t5", Time::Date(2024, 3, 31), "Bank", "Expenses:Interest:Homeloan", "INR", 500, 500},
    {10, "t5", Time::Date(2024, 3, 31), "Bank", "Liabilities:Homeloan", "INR", -500, -500},
};

class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const Row& r : kRows) {
      Posting p;
      p.ID = r.id;
      p.TransactionID = r.transaction;
      p.Date = r.date;
      p.Payee = r.payee;
      p.Account = r.account;
      p.Commodity = r.commodity;
      p.Quantity = r.quantity;
      p.Amount = r.amount;
      p.Note = r.note;
      snapshot.postings.push_back(p);
    }
    // Runs after the last posting is added, since the index describes the postings present at this
    // moment.
    service::IndexPostings(snapshot);
  }

  std::set<uint64_t> ids(const std::string& text) {
    // EXPECT is used because ASSERT needs a function returning void. The message is read only when
    // the check fails, so a missing error is not dereferenced.
    Parsed parsed = Parse(text);
    EXPECT_FALSE(parsed.error) << text << ": " << parsed.error->message;
    std::set<uint64_t> out;
    // Select yields positions in the snapshot, not IDs; position 0 is the posting with ID 1.
    for (uint32_t i : Select(parsed.expression, service::TableOf(snapshot)))
      out.insert(snapshot.postings[i].ID);
    return out;
  }

  service::PostingSnapshot snapshot;
};

std::set<uint64_t> allBut(std::set<uint64_t> excluded) {
  std::set<uint64_t> out;
  // The bounds are the first and last ID of the table, so a row added there has to be counted here
  // too.
  for (uint64_t id = 1; id <= 10; ++id)
    if (!excluded.count(id)) out.insert(id);
  return out;
}

// Terms on one field widen the result and different fields narrow it: "checking date:2019" is {2,
// 4, 6, 8} cut down to {1, 2, 3, 4}, which leaves {2, 4}. Negations narrow even on one field,
// because "not:food not:rent" joined by OR would match every posting.
TEST_F(LanguageTest, EachKindOfTermAndItsNegation) {
  struct Case {
    std::string query;
    std::set<uint64_t> expected;
  };
  // A range runs from the first day of its start to the last day of its end, so 2019-04..2020-03
  // covers 1 April 2019 to 31 March 2020. In a note, $ is the end of the whole text: "114$" finds
  // posting 2 but not 1, whose note goes on with another line. Amount terms read the amount and
  // not the quantity, which is why 1500 finds posting 5, with a quantity of 10.
  const Case cases[] = {
      {"", allBut({})},
      {"   ", allBut({})},
      // Accounts: a regular expression searched in the name, letter case ignored.
      {"food", {1}},
      {"acct:FOOD", {1}},
      {"expenses", {1, 7, 9}},
      {"acct:^assets:checking$", {2, 4, 6, 8}},
      {"Assets:Equity", {5}},
      {"acct:e.uity|rent", {5, 7}},
      {"not:checking", allBut({2, 4, 6, 8})},
      {"not:acct:checking", allBut({2, 4, 6, 8})},
      {"not:not:food", {1}},
      // Payee.
      {"payee:bazaar", {1, 2}},
      {"desc:BAZAAR", {1, 2}},
      {"payee:\"big bazaar\"", {1, 2}},
      {"\"payee:Big Bazaar\"", {1, 2}},
      {"payee:'Salary ACME'", {3, 4}},
      {"not:payee:bazaar", allBut({1, 2})},
      // Commodity.
      {"comm:nifty", {5}},
      {"cur:^INR$", allBut({5})},
      {"not:comm:INR", {5}},
      // Note: the transaction's and the posting's comment lines.
      {"note:receipt", {1, 2}},
      {"note:RECEIPT\\s+114$", {2}},
      {"note:^receipt", {1, 2}},
      {"note:groceries:$", {1}},
      {"note:\"rent, flat\"", {7}},
      {"note:.", {1, 2, 7}},
      {"not:note:.", allBut({1, 2, 7})},
      {"not:note:groceries", allBut({1})},
      {"note:groceries note:rent", {1, 7}},
      {"note:receipt not:food", {2}},
      // Dates: a year, a month, a day, ranges with both, one or the other end,
      // and a financial year.
      {"date:2019", {1, 2, 3, 4}},
      {"date:2019-03", {1, 2}},
      {"date:2019-04-01", {3, 4}},
      {"date:2019/4/1", {3, 4}},
      {"date:2019-04-01..2020-03-31", {3, 4, 5, 6}},
      {"date:2019-04..2020-03", {3, 4, 5, 6}},
      {"date:..2019", {1, 2, 3, 4}},
      {"date:..2019-03-31", {1, 2}},
      {"date:2020..", {5, 6, 7, 8, 9, 10}},
      {"date:2020-04..", {7, 8, 9, 10}},
      {"date:fy2023-24", {7, 8, 9, 10}},
      {"date:FY2019-20", {3, 4, 5, 6}},
      {"date:fy2018-19", {1, 2}},
      {"date:fy2019-20..fy2023-24", {3, 4, 5, 6, 7, 8, 9, 10}},
      {"not:date:2019", {5, 6, 7, 8, 9, 10}},
      {"not:date:fy2023-24", {1, 2, 3, 4, 5, 6}},
      // Amounts in the default currency.
      {"amt:>1000", {1, 4, 5, 7}},
      {"amt:>=1500", {4, 5, 7}},
      {"amt:<=-500", {2, 3, 6, 8, 10}},
      {"amt:<-500", {2, 3, 6, 8}},
      {"amt:1500", {5}},
      {"amt:=-500", {10}},
      {"amt:50,000", {4}},
      {"not:amt:>0", {2, 3, 6, 8, 10}},
      // The same field ORed, negations and different fields ANDed.
      {"food rent", {1, 7}},
      {"date:2019 date:2024", {1, 2, 3, 4, 9, 10}},
      {"not:food not:rent", allBut({1, 7})},
      {"checking date:2019", {2, 4}},
      {"payee:bazaar payee:salary amt:>0", {1, 4}},
      {"checking not:date:2019 amt:<-10000", {8}},
      {"expenses not:interest", {1, 7}},
      {"nothing-like-this", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ids(c.query), c.expected) << c.query;
}

TEST_F(LanguageTest, ATermThatCannotBeReadIsNamed) {
  struct Case {
    std::string query, term;
  };
  // The text reported is the failing term as typed, without the valid ones before it: "food
  // acct:(" names "acct:(". An open quote takes in the rest of the query. Dates have to exist in
  // the calendar, a range must not run backwards, and the second part of a financial year has to
  // be the year after the first, so fy2023-25 is refused.
  const Case cases[] = {
      {"food payee:\"big bazaar", "payee:\"big bazaar"},
      {"'food", "'food"},
      {"date:2019-13", "date:2019-13"},
      {"date:2019-02-30", "date:2019-02-30"},
      {"date:19", "date:19"},
      {"date:2019-03-05x", "date:2019-03-05x"},
      {"date:fy2023-25", "date:fy2023-25"},
      {"date:..", "date:.."},
      {"date:2020..2019", "date:2020..2019"},
      {"date:2019..x", "date:2019..x"},
      {"food acct:(", "acct:("},
      {"payee:[a-", "payee:[a-"},
      {"amt:>abc", "amt:>abc"},
      {"amt:", "amt:"},
      {"amt:>", "amt:>"},
      {"acct:", "acct:"},
      {"not:", "not:"},
      {"note:", "note:"},
      {"note:(receipt", "note:(receipt"},
  };
  for (const Case& c : cases) {
    Parsed parsed = Parse(c.query);
    // Stops here if the term was accepted, because the next lines dereference the error.
    ASSERT_TRUE(parsed.error) << c.query;
    EXPECT_EQ(parsed.error->term, c.term) << c.query;
    EXPECT_NE(parsed.error->message.find(c.term), std::string::npos) << parsed.error->message;
  }
}

TEST_F(LanguageTest, TooManyTermsAreRefused) {
  std::string text;
  // The condition is <=, so this writes one term more than the limit.
  for (size_t i = 0; i <= kMaxTerms; ++i) text += "a ";
  EXPECT_TRUE(Parse(text).error);
  // Cuts off one "a " of two characters, leaving exactly kMaxTerms terms, the largest number that
  // is accepted.
  text.resize(text.size() - 2);
  EXPECT_FALSE(Parse(text).error);
}

TEST(LanguageFields, AReaderChoosesWhatBareWordsMatchAndWhichFieldsApply) {
  // A reader over prices has just a commodity to search, so bare words go there instead of to the
  // account. Date terms remain available without being named here.
  Fields prices{
      .account = false, .payee = false, .commodity = true, .note = false, .bare = Field::Commodity};
  Parsed parsed = Parse("nifty not:date:2020", prices);
  ASSERT_FALSE(parsed.error);
  // Text and date are tested by separate calls, each looking at the terms of its own field:
  // NIFTY50 matches although no date is given.
  EXPECT_TRUE(MatchesText(parsed.expression, Field::Commodity, "NIFTY50"));
  EXPECT_FALSE(MatchesText(parsed.expression, Field::Commodity, "GOLD"));
  EXPECT_TRUE(MatchesDate(parsed.expression, Time::Date(2021, 1, 1)));
  EXPECT_FALSE(MatchesDate(parsed.expression, Time::Date(2020, 6, 1)));
  // A field that is switched off makes the query fail; it is not silently ignored, which would
  // show more rows than were asked for.
  for (std::string refused : {"acct:x", "payee:x", "note:x"}) {
    auto p = Parse(refused, prices);
    ASSERT_TRUE(p.error) << refused;
    EXPECT_EQ(p.error->term, refused);
  }
}

// Stricter than a date term in a query: months and days need two digits, a bare year or a time of
// day is refused, and 29 February has to fall in a leap year.
TEST(LanguageDays, RangeParametersAreWholeDays) {
  EXPECT_EQ(ParseDayText("2023-04-05"), Time::Date(2023, 4, 5));
  for (std::string bad : {"2023-4-5", "2023", "2023-02-29", "2023-04-05T00:00:00Z", "", "x"})
    EXPECT_FALSE(ParseDayText(bad)) << bad;
}

}  // namespace
}  // namespace movra::query
