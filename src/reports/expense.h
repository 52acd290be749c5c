// The expense report: the expense postings, four flows (expenses, incomes,
// investments, taxes) by month and by financial year, and for every financial
// year the graph of money moving between accounts.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "json/json.h"
#include "model/posting/posting.h"
#include "reports/postings.h"
#include "snapshot/snapshot.h"
#include "utils/time.h"

namespace movra::reports {

// An account in one year's graph, numbered from 1 in order of appearance.
struct Node {
  uint64_t ID = 0;
  std::string Name;
};

// Money moved in one year from the source account to the target account.
struct Link {
  uint64_t Source = 0;
  uint64_t Target = 0;
  double Value = 0;
};

// The key under which link values add up.
struct Pair {
  uint64_t Source = 0;
  uint64_t Target = 0;
  friend auto operator<=>(const Pair&, const Pair&) = default;
};

struct Graph {
  std::vector<Node> Nodes;  // by ID
  std::vector<Link> Links;  // by (source, target)
};

// One flow's postings by date, with the run of each month and financial year.
// The postings are those of the answer's Source (a flow of a long journal
// holds most of its postings: pointers, not copies).
struct Flow {
  std::vector<const Posting*> Postings;
  std::map<std::string, PostingRange> ByMonth;  // 2023-04
  std::map<std::string, PostingRange> ByYear;   // 2023 - 24
};

struct ExpenseResponse {
  Flow Expenses;                                       // Expenses:% except Expenses:Tax itself
  Flow Incomes;                                        // Income:%
  Flow Investments;                                    // Assets:% except Assets:Checking itself
  Flow Taxes;                                          // Expenses:Tax
  std::map<std::string, Graph> Graphs;                 // by financial year, 2023 - 24
  std::shared_ptr<const std::vector<Posting>> Source;  // what the flows point into
};

ExpenseResponse GetExpense(const snapshot::Snapshot& snapshot, const Time& now);

// What the expense pages draw: the expense postings once, with the run of
// each month and financial year as index ranges into them, and the graphs.
struct ExpenseCompact {
  Flow Expenses;
  std::map<std::string, Graph> Graphs;
  std::shared_ptr<const std::vector<Posting>> Source;  // what the flow points into
};

ExpenseCompact GetExpenseCompact(const snapshot::Snapshot& snapshot, const Time& now);

// The graph of one financial year's postings of all accounts, by date, then
// amount descending. Within each transaction the paying postings (negative)
// are matched, smallest first, against the receiving ones, largest first; a
// remainder of 0.1 or less, or one no posting is left to take, has no link.
Graph ComputeGraph(std::span<const Posting> postings);

bool WriteJSON(json::Writer& w, const Graph& graph);
// Appends the answer's JSON text; false when a number cannot be written.
bool WriteJSON(std::string& out, const ExpenseResponse& expense, const json::Take& take = nullptr);
bool WriteJSON(std::string& out, const ExpenseCompact& expense, const json::Take& take = nullptr);

}  // namespace movra::reports
