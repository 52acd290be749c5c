/*
 * Checks the expense report by rebuilding its JSON from database queries and grouping helpers and
 * comparing the two as text, then checks that the compact report describes the same expenses. One
 * journal is loaded into a ledger; the queries read the ledger's database, while GetExpense and
 * GetExpenseCompact read its snapshot. The full answer, once proven equal to the reference, is
 * parsed and becomes the reference for the compact one.
 */
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>
#include <utility>
#include <vector>

#include "query/query.h"
#include "reports/expense.h"
#include "reports/journal_legs.h"
#include "support/ledger_db.h"
#include "utils/calendar.h"

namespace movra::reports {
namespace {

using testing::Journal;
using testing::LedgerDB;
using testing::MemberNames;

// The flows, their grouping and the graphs against the straightforward
// definitions: the posting queries, utils::GroupByMonth and GroupByFY, and
// model::posting::WriteJSON, compared as text.
TEST(ExpenseTest, AnswerEqualsQueriesGroupedByMonthAndYear) {
  LedgerDB ledger;
  Journal journal;
  // The entries sit on the edges of the rules: 31 March and 1 April fall into different financial
  // years, account names vary in letter case, and sub-accounts of Tax and Checking test whether an
  // exclusion reaches below the account it names.
  journal.Add(Time::Date(2023, 3, 31), {{"Expenses:Food", 300}, {"Assets:Checking", -300}})
      .Add(Time::Date(2023, 4, 1),
           {{"Assets:Checking", 90000}, {"Expenses:Tax", 10000}, {"Income:Salary", -100000}})
      .Add(Time::Date(2023, 4, 1), {{"expenses:tax:penalty", 50}, {"ASSETS:CHECKING", -50}})
      .Add(Time::Date(2023, 4, 30), {{"Assets:Checking:Wallet", 500}, {"Assets:Checking", -500}})
      .Add(Time::Date(2023, 5, 1), {{"Assets:Equity:NIFTY", 2000}, {"Liabilities:Card", -2000}})
      .Add(Time::Date(2024, 1, 15),
           {{"EXPENSES:TAX", -700}, {"income:interest", -5}, {"Assets:Checking", 705}});
  ledger.SetPostings(journal.postings());

  auto q = [&] { return query::Query::Init(ledger.db()); };
  // The excluded pattern has no wildcard, so it removes that one account in any letter case.
  // "expenses:tax:penalty" therefore remains an expense, while "EXPENSES:TAX" counts under taxes.
  auto expenses = q().Like("Expenses:%").NotLike("Expenses:Tax").All();
  // The order of this array is the order of the members in month_wise and year_wise, which the
  // text comparison depends on.
  const std::pair<const char*, std::vector<Posting>> flows[] = {
      {"expenses", expenses},
      {"incomes", q().Like("Income:%").All()},
      {"investments", q().Like("Assets:%").NotLike("Assets:Checking").All()},
      {"taxes", q().Like("Expenses:Tax").All()}};
  // Takes the grouping function as an argument, so months and years share one layout: flow name,
  // then period, then postings.
  auto grouped = [&](json::Writer& w, auto group) {
    if (!w.StartObject()) return false;
    for (const auto& [name, list] : flows) {
      json::Key(w, name);
      w.StartObject();
      for (const auto& [key, postings] : group(list)) {
        json::Key(w, key);
        model::posting::WriteJSON(w, postings);
      }
      w.EndObject();
    }
    return w.EndObject();
  };
  std::string expected;
  json::Serialize(expected, [&](json::Writer& w) {
    w.StartObject();
    json::Key(w, "expenses");
    model::posting::WriteJSON(w, expenses);
    json::Key(w, "month_wise");
    grouped(w, utils::GroupByMonth<Posting>);
    json::Key(w, "year_wise");
    grouped(w, utils::GroupByFY<Posting>);
    json::Key(w, "graph");
    w.StartObject();
    // Graphs are computed from all postings of a financial year, not from the four flows, so the
    // liabilities and checking legs reach ComputeGraph too.
    for (const auto& [year, postings] : utils::GroupByFY(q().All())) {
      json::Key(w, year);
      WriteJSON(w, ComputeGraph(postings));
    }
    w.EndObject();
    return w.EndObject();
  });

  std::string answer;
  auto expense = GetExpense(ledger.snapshot(), Time::Now());
  ASSERT_TRUE(WriteJSON(answer, expense));
  EXPECT_EQ(answer, expected);
  // Handed over in pieces, each posting rendered where it goes.
  auto inPieces = [](const auto& report) {
    // The sink receives the text as it fills up and the tail stays in rest, so the whole answer is
    // the pieces followed by rest.
    std::string pieces, rest;
    EXPECT_TRUE(WriteJSON(rest, report, [&](std::string_view piece) {
      pieces += piece;
      return true;
    }));
    return pieces + rest;
  };
  EXPECT_EQ(inPieces(expense), expected);

  rapidjson::Document doc;
  doc.Parse(answer.c_str());
  ASSERT_FALSE(doc.HasParseError());
  EXPECT_EQ(MemberNames(doc),
            (std::vector<std::string>{"expenses", "month_wise", "year_wise", "graph"}));
  EXPECT_EQ(MemberNames(doc["year_wise"]), MemberNames(doc["month_wise"]));
  EXPECT_EQ(MemberNames(doc["year_wise"]),
            (std::vector<std::string>{"expenses", "incomes", "investments", "taxes"}));
  // The entry of 31 March 2023 alone makes up the first year; January 2024 still belongs to the
  // second.
  EXPECT_EQ(MemberNames(doc["graph"]), (std::vector<std::string>{"2022 - 23", "2023 - 24"}));

  // The pages' answer: each expense posting once, every month's and year's
  // run of the full answer as a range into them, the same graphs.
  std::string compact;
  auto lean = GetExpenseCompact(ledger.snapshot(), Time::Now());
  ASSERT_TRUE(WriteJSON(compact, lean));
  EXPECT_EQ(inPieces(lean), compact);
  rapidjson::Document small;
  small.Parse(compact.c_str());
  ASSERT_FALSE(small.HasParseError());
  EXPECT_EQ(MemberNames(small), (std::vector<std::string>{"expenses", "months", "years", "graph"}));
  // Values are compared here, not text: rapidjson ignores the order of object members but not that
  // of array elements.
  EXPECT_TRUE(small["expenses"] == doc["expenses"]);
  EXPECT_TRUE(small["graph"] == doc["graph"]);
  for (const auto& [runs, groups] : {std::pair{"months", "month_wise"}, {"years", "year_wise"}}) {
    SCOPED_TRACE(runs);
    const auto& full = doc[groups]["expenses"];
    EXPECT_EQ(MemberNames(small[runs]), MemberNames(full));
    for (auto m = full.MemberBegin(); m != full.MemberEnd(); ++m) {
      // A range is a start and an exclusive end into the expenses array, which works because
      // expenses are in date order and a period is one unbroken run. The food posting of March is
      // [0, 1] and the penalty of April is [1, 2].
      const auto& range = small[runs][m->name];
      ASSERT_TRUE(range.IsArray() && range.Size() == 2);
      // PushBack moves its argument, so each element is copied first; otherwise the expenses array
      // would be emptied for the years, which slice it again.
      rapidjson::Value slice(rapidjson::kArrayType);
      for (unsigned i = range[0].GetUint(); i < range[1].GetUint(); ++i)
        slice.PushBack(rapidjson::Value(small["expenses"][i], small.GetAllocator()),
                       small.GetAllocator());
      EXPECT_TRUE(slice == m->value) << m->name.GetString();
    }
  }
}

}  // namespace
}  // namespace movra::reports
