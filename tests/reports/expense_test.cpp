/*
 * Checks the money-flow graphs of the expense report and the JSON of both its full and its compact
 * form. ComputeGraph is first given hand-made transactions whose links can be worked out on paper,
 * then GetExpense is run on a large generated journal where only the totals are compared. The last
 * test covers an empty ledger and a number that JSON cannot hold. Because ComputeGraph is called
 * directly in the first test, the postings have to be put into the report's order beforehand.
 */
#include "reports/expense.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <random>
#include <set>
#include <tuple>

#include "journal_legs.h"
#include "support/ledger.h"
#include "utils/calendar.h"

namespace movra::reports {
namespace {

using testing::Journal;
using testing::Ledger;
using testing::Leg;
using testing::MemberNames;

using NamedLink = std::tuple<std::string, std::string, double>;

// Postings in the order the report hands them to ComputeGraph.
std::vector<Posting> ordered(std::vector<Posting> postings) {
  // Within a day larger amounts come first, so receivers precede payers. The sort is stable, so
  // equal amounts keep their journal order, on which the pairing of A with C and B with D in the
  // equal-amounts case relies.
  std::stable_sort(postings.begin(), postings.end(), [](const Posting& a, const Posting& b) {
    return a.Date != b.Date ? a.Date < b.Date : a.Amount > b.Amount;
  });
  return postings;
}

// Replaces node numbers by account names, so the expected links can be written without knowing the
// numbering. Looking up a link's end with at() throws if the graph has no node for it. The set
// ignores the order of the links.
std::set<NamedLink> namedLinks(const Graph& graph) {
  std::map<uint64_t, std::string> names;
  for (const auto& n : graph.Nodes) names[n.ID] = n.Name;
  std::set<NamedLink> links;
  for (const auto& l : graph.Links) links.insert({names.at(l.Source), names.at(l.Target), l.Value});
  return links;
}

TEST(ExpenseTest, GraphLinksPayersToReceiversWithinEachTransaction) {
  const Time day = Time::Date(2023, 6, 1);
  struct Case {
    const char* name;
    std::vector<std::vector<Leg>> transactions;
    // Values are compared as exact doubles, which is why one expected remainder is written as
    // 100.15 - 100 and not as 0.15.
    std::set<NamedLink> links;
  };
  // The third case shows the matching step by step. A, the smallest payer, gives its 500 to D, the
  // largest receiver, which still needs 400; B covers that 400 and has 600 left, exactly what C
  // needs.
  const Case cases[] = {
      {"one debit pays two expenses",
       {{{"Expenses:Groceries", 300}, {"Expenses:Rent", 700}, {"Assets:Checking", -1000}}},
       {{"Assets:Checking", "Expenses:Rent", 700}, {"Assets:Checking", "Expenses:Groceries", 300}}},
      {"salary split between bank and tax",
       {{{"Assets:Checking", 90000}, {"Expenses:Tax", 10000}, {"Income:Salary", -100000}}},
       {{"Income:Salary", "Assets:Checking", 90000}, {"Income:Salary", "Expenses:Tax", 10000}}},
      {"smallest payer first, largest receiver first",
       {{{"A", -500}, {"B", -1000}, {"C", 600}, {"D", 900}}},
       {{"A", "D", 500}, {"B", "D", 400}, {"B", "C", 600}}},
      {"equal amounts settle each other exactly",
       {{{"A", -500}, {"B", -500}, {"C", 500}, {"D", 500}}},
       {{"A", "C", 500}, {"B", "D", 500}}},
      {"an unbalanced excess stays unlinked",
       {{{"Expenses:Food", 100}, {"Assets:Checking", -150}}},
       {{"Assets:Checking", "Expenses:Food", 100}}},
      {"a remainder over 0.1 pays the next receiver, one of 0.1 or less does not",
       {{{"Expenses:Rent", 100}, {"Expenses:Tip", 5}, {"Assets:Cash", -100.15}},
        {{"Expenses:Rent", 100}, {"Expenses:Tip", 5}, {"Liabilities:Card", -100.1}}},
       {{"Assets:Cash", "Expenses:Rent", 100},
        {"Assets:Cash", "Expenses:Tip", 100.15 - 100},
        {"Liabilities:Card", "Expenses:Rent", 100}}},
      {"two transactions between the same accounts give one link",
       {{{"Expenses:Food", 10}, {"Assets:Checking", -10}},
        {{"Expenses:Food", 20}, {"Assets:Checking", -20}}},
       {{"Assets:Checking", "Expenses:Food", 30}}},
      {"a posting of 0 is a node without links",
       {{{"Expenses:Food", 10}, {"Equity:Rounding", 0}, {"Assets:Checking", -10}}},
       {{"Assets:Checking", "Expenses:Food", 10}}},
  };
  for (const auto& c : cases) {
    Journal journal;
    // Each inner list becomes a transaction of its own, all on the same day, so links must not
    // cross from one transaction to another even though sorting mixes their postings.
    for (const auto& legs : c.transactions) journal.Add(day, legs);
    auto postings = ordered(journal.postings());
    Graph graph = ComputeGraph(postings);
    EXPECT_EQ(namedLinks(graph), c.links) << c.name;

    // Nodes are numbered from 1 in the order their accounts first occur.
    std::vector<std::string> firstSeen;
    for (const auto& p : postings)
      if (std::find(firstSeen.begin(), firstSeen.end(), p.Account) == firstSeen.end())
        firstSeen.push_back(p.Account);
    // Stops here on a size mismatch, since the loop below indexes both lists with the same
    // counter.
    ASSERT_EQ(graph.Nodes.size(), firstSeen.size()) << c.name;
    for (size_t i = 0; i < firstSeen.size(); ++i) {
      EXPECT_EQ(graph.Nodes[i].ID, i + 1) << c.name;
      EXPECT_EQ(graph.Nodes[i].Name, firstSeen[i]) << c.name;
    }
  }
}

// Balanced transactions in whole rupees: every amount paid reaches a
// receiver, so each account's links add up to its postings in that year.
TEST(ExpenseTest, GraphsOfAGeneratedJournalBalance) {
  const char* accounts[] = {"Assets:Checking", "Assets:Equity:NIFTY", "Expenses:Food",
                            "Expenses:Rent",   "Income:Salary",       "Liabilities:Card",
                            "Expenses:Tax",    "Income:Interest"};
  // The fixed seed gives the same journal on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  Journal journal;
  for (int t = 0; t < 600; ++t) {
    // Offsets of 0 to 1499 days spread the transactions over several financial years, and with
    // them over several graphs.
    Time day = Time::Date(2020, 1, 1).AddDate(0, 0, int(rng() % 1500));
    std::vector<Leg> legs;
    double total = 0;
    int n = 1 + int(rng() % 3);
    for (int k = 0; k < n; ++k) {
      // Whole amounts from 1 to 5000 in either direction add up without rounding error, which
      // makes the exact comparisons at the end possible.
      double a = double(1 + rng() % 5000) * (rng() % 2 ? 1 : -1);
      legs.push_back({accounts[rng() % 8], a});
      total += a;
    }
    // The closing leg brings the transaction to zero: legs of 300 and -1200 get a third of 900. If
    // the legs already cancel out, adding one would only create a posting of 0.
    if (total != 0) legs.push_back({accounts[rng() % 8], -total});
    journal.Add(day, legs);
  }
  Ledger ledger;
  ledger.SetPostings(journal.postings());
  auto expense = GetExpense(ledger.snapshot(), Time::Now());

  auto years = utils::GroupByFY(journal.postings());
  ASSERT_EQ(expense.Graphs.size(), years.size());
  for (const auto& [year, graph] : expense.Graphs) {
    std::map<uint64_t, std::string> names;
    for (const auto& n : graph.Nodes) names[n.ID] = n.Name;
    // The map would merge nodes that share a number, so equal sizes prove that the numbers are
    // unique within a year.
    ASSERT_EQ(names.size(), graph.Nodes.size()) << year;
    std::map<std::string, double> paid, received, linkedOut, linkedIn;
    // Money in and money out are kept apart instead of netted, because an account can pay in one
    // posting and receive in another, even within one transaction.
    for (const auto& p : years.at(year)) (p.Amount < 0 ? paid : received)[p.Account] += p.Amount;
    for (const auto& link : graph.Links) {
      // Checked before the lookups below, because operator[] would silently add an empty name for
      // an unknown node.
      ASSERT_TRUE(names.count(link.Source) && names.count(link.Target)) << year;
      EXPECT_GT(link.Value, 0) << year;
      // Subtracted so that outgoing links carry the same negative sign as the payments they are
      // compared with.
      linkedOut[names[link.Source]] -= link.Value;
      linkedIn[names[link.Target]] += link.Value;
    }
    // An account whose postings are all 0 has no links, so an entry of 0 would have no counterpart
    // on the link side.
    std::erase_if(paid, [](const auto& e) { return e.second == 0; });
    std::erase_if(received, [](const auto& e) { return e.second == 0; });
    EXPECT_EQ(linkedOut, paid) << year;
    EXPECT_EQ(linkedIn, received) << year;
  }
}

TEST(ExpenseTest, EmptyTableAndUnwritableNumbers) {
  Ledger ledger;
  std::string answer;
  ASSERT_TRUE(WriteJSON(answer, GetExpense(ledger.snapshot(), Time::Now())));
  // With no postings the inner groups are still written, as empty objects and lists, so a reader
  // of the JSON finds the same members as in a full report.
  EXPECT_EQ(answer,
            R"({"expenses":[],)"
            R"("month_wise":{"expenses":{},"incomes":{},"investments":{},"taxes":{}},)"
            R"("year_wise":{"expenses":{},"incomes":{},"investments":{},"taxes":{}},"graph":{}})");

  ExpenseResponse broken;
  Posting p;
  // JSON has no form for NaN, so the writer has to report failure rather than produce text that
  // cannot be parsed.
  p.Amount = std::nan("");
  // The list holds pointers, so the posting must outlive both broken responses that refer to it.
  broken.Expenses.Postings = {&p};
  answer.clear();
  EXPECT_FALSE(WriteJSON(answer, broken));
  // The callback accepts everything it is given, so the failure can come only from the number.
  EXPECT_FALSE(WriteJSON(answer, broken, [](std::string_view) { return true; }));

  answer.clear();
  ASSERT_TRUE(WriteJSON(answer, GetExpenseCompact(ledger.snapshot(), Time::Now())));
  EXPECT_EQ(answer, R"({"expenses":[],"months":{},"years":{},"graph":{}})");
  ExpenseCompact brokenCompact;
  brokenCompact.Expenses.Postings = {&p};
  answer.clear();
  EXPECT_FALSE(WriteJSON(answer, brokenCompact));
}

}  // namespace
}  // namespace movra::reports
