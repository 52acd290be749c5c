/*
 * Builds the expense answers from one ordered reading of the snapshot's postings and writes them
 * as JSON text. Postings are sorted into flows by account, and each flow holds pointers into the
 * vector behind Source plus index ranges per month and financial year, so that vector must stay
 * alive and unchanged while a flow is in use. Separately, each financial year's postings become a
 * graph, with accounts as nodes and the money moved between them within transactions as links. The
 * writers append to a string and stop with false at the first failure.
 */
#include "reports/expense.h"

#include <cmath>
#include <unordered_map>

#include "service/postings.h"
#include "utils/calendar.h"

namespace movra::reports {
namespace {

// What one posting still has to give or take: negative for a source, positive for a target, moving
// towards zero as it is matched.
struct Share {
  uint64_t node;
  double remaining;
};

// Matches one transaction's paying postings against its receiving ones.
void addFlows(std::span<const Posting* const> transaction,
              const std::unordered_map<std::string_view, uint64_t>& ids,
              std::vector<Share>& sources, std::vector<Share>& targets,
              std::map<Pair, double>& links) {
  // The caller passes the same two vectors for each transaction, so they must be emptied first.
  // Postings with a zero amount join neither side.
  sources.clear();
  targets.clear();
  for (const Posting* p : transaction) {
    if (p->Amount < 0) sources.push_back({ids.at(p->Account), p->Amount});
    if (p->Amount > 0) targets.push_back({ids.at(p->Account), p->Amount});
  }
  // `next` carries over between sources, so targets are used up in order. With sources -100 and
  // -50 and targets 120 and 30, the first source sends 100 to the first target, and the second
  // sends 20 to the first and 30 to the second.
  size_t next = 0;
  for (auto& source : sources) {
    // A remainder of 0.1 or less is dropped, and so is whatever a source has left when the targets
    // run out.
    while (std::abs(source.remaining) > 0.1 && next < targets.size()) {
      Share& target = targets[next];
      // A new pair starts at 0; a pair met before, even in an earlier transaction, keeps adding to
      // the same link.
      double& link = links[{source.node, target.node}];
      double owed = std::abs(source.remaining);
      if (target.remaining > owed) {
        link += owed;
        target.remaining -= owed;
        source.remaining = 0;
      } else {
        link += target.remaining;
        // The source is negative, so adding the target's amount brings it closer to zero.
        source.remaining += target.remaining;
        ++next;
      }
    }
  }
}

Flow makeFlow(std::vector<const Posting*> postings) {
  Flow flow;
  // The runs are positions in this vector, so they are taken before it is moved away, and its
  // order must not change afterwards.
  flow.ByMonth = RunsByMonth(postings);
  flow.ByYear = RunsByFY(postings);
  flow.Postings = std::move(postings);
  return flow;
}

bool appendGraph(std::string& out, const Graph& graph) {
  // The graph goes into a string of its own first, so `out` gets nothing from a graph that fails.
  std::string text;
  if (!json::Serialize(text, [&](json::Writer& w) { return WriteJSON(w, graph); })) return false;
  out += text;
  return true;
}

std::map<std::string, Graph> graphsByFY(const std::vector<Posting>& all) {
  std::map<std::string, Graph> graphs;
  // A range excludes its End, so End minus Begin is the length subspan needs. Each year gets its
  // own graph, and node IDs start again at 1.
  for (const auto& [year, range] : RunsByFY(all))
    graphs[year] =
        ComputeGraph(std::span<const Posting>(all).subspan(range.Begin, range.End - range.Begin));
  return graphs;
}

bool isExpense(const Posting& p) {
  return service::AccountLikePrefix(p.Account, "Expenses:") &&
         !service::AccountLikeEqual(p.Account, "Expenses:Tax");
}

// {key:value,...} of a map in its order, each value appended by append.
template <class Map, class Append>
bool appendObject(std::string& out, const Map& map, Append append) {
  out += '{';
  bool first = true;
  for (const auto& [key, value] : map) {
    if (!first) out += ',';
    first = false;
    AppendJSONString(out, key);
    out += ':';
    // On failure the object is left unclosed in `out`, so the caller must give up the whole
    // answer.
    if (!append(value)) return false;
  }
  out += '}';
  return true;
}

// "graph":{year:graph,...}
bool appendGraphs(std::string& out, const std::map<std::string, Graph>& graphs) {
  out += "\"graph\":";
  return appendObject(out, graphs, [&](const Graph& graph) { return appendGraph(out, graph); });
}

// The postings [Begin, End) as a JSON array, each rendered where it goes
// and handed over as the text grows (so that the megabytes of a long
// journal are never held whole when `take` is given).
bool appendPostings(std::string& out, const std::vector<const Posting*>& postings,
                    PostingRange range, DateJSONCache& dates, const json::Take& take) {
  out += '[';
  for (size_t k = range.Begin; k < range.End; ++k) {
    if (k > range.Begin) out += ',';
    const Posting& p = *postings[k];
    // Earlier text may already have been handed over, so code appending to `out` can't go back and
    // change it.
    if (!AppendPostingJSON(out, p, p.MarketAmount, dates.Of(p.Date)) || !json::HandOver(out, take))
      return false;
  }
  out += ']';
  return true;
}

}  // namespace

ExpenseResponse GetExpense(const snapshot::Snapshot& snapshot, const Time&) {
  // One reading of the table serves the graphs and all four flows, each flow
  // keeping the order of the whole.
  ExpenseResponse result;
  result.Source = AllInOrder(snapshot);
  const std::vector<Posting>& all = *result.Source;
  result.Graphs = graphsByFY(all);

  std::vector<const Posting*> expenses, incomes, investments, taxes;
  // The loop variable must be a reference, because its address is kept. The order of the tests
  // matters too: an "Expenses:" posting reaches the taxes branch only because isExpense refused
  // it. Postings that match no branch, such as those of Assets:Checking, are in no flow but still
  // count in the graphs.
  for (const auto& p : all) {
    if (isExpense(p)) {
      expenses.push_back(&p);
    } else if (service::AccountLikePrefix(p.Account, "Expenses:")) {
      taxes.push_back(&p);
    } else if (service::AccountLikePrefix(p.Account, "Income:")) {
      incomes.push_back(&p);
    } else if (service::AccountLikePrefix(p.Account, "Assets:") &&
               !service::AccountLikeEqual(p.Account, "Assets:Checking")) {
      investments.push_back(&p);
    }
  }
  result.Expenses = makeFlow(std::move(expenses));
  result.Incomes = makeFlow(std::move(incomes));
  result.Investments = makeFlow(std::move(investments));
  result.Taxes = makeFlow(std::move(taxes));
  return result;
}

ExpenseCompact GetExpenseCompact(const snapshot::Snapshot& snapshot, const Time&) {
  ExpenseCompact result;
  result.Source = AllInOrder(snapshot);
  const std::vector<Posting>& all = *result.Source;
  result.Graphs = graphsByFY(all);
  std::vector<const Posting*> expenses;
  for (const auto& p : all)
    if (isExpense(p)) expenses.push_back(&p);
  result.Expenses = makeFlow(std::move(expenses));
  return result;
}

Graph ComputeGraph(std::span<const Posting> postings) {
  Graph graph;
  // The keys are views of the postings' own strings, so the postings must outlive these maps.
  std::unordered_map<std::string_view, uint64_t> ids;
  std::unordered_map<std::string_view, uint32_t> transactionOf;
  std::vector<uint32_t> transaction(postings.size());
  std::vector<uint32_t> sizes;
  for (size_t i = 0; i < postings.size(); ++i) {
    const Posting& p = postings[i];
    // Accounts are numbered from 1 in order of first appearance, and one that ends up without
    // links is still a node.
    if (ids.try_emplace(p.Account, graph.Nodes.size() + 1).second)
      graph.Nodes.push_back({graph.Nodes.size() + 1, p.Account});
    // Transactions get consecutive numbers from 0, which index `sizes` and `starts`.
    auto [it, added] = transactionOf.try_emplace(p.TransactionID, uint32_t(sizes.size()));
    if (added) sizes.push_back(0);
    transaction[i] = it->second;
    ++sizes[it->second];
  }
  // Each transaction's postings side by side, in their order.
  std::vector<size_t> starts(sizes.size() + 1, 0);
  // Running totals: sizes 2, 3 and 1 give starts 0, 2, 5 and 6.
  for (size_t t = 0; t < sizes.size(); ++t) starts[t + 1] = starts[t] + sizes[t];
  std::vector<const Posting*> grouped(postings.size());
  // A separate copy serves as write positions, because `starts` is needed unchanged to cut the
  // slices below. `starts` has at least one element, so this also holds for no postings.
  std::vector<size_t> fill(starts.begin(), starts.end() - 1);
  for (size_t i = 0; i < postings.size(); ++i) grouped[fill[transaction[i]]++] = &postings[i];

  // Shared by all transactions of the graph, and sorted, so the links come out in the order of
  // their pairs.
  std::map<Pair, double> links;
  std::vector<Share> sources, targets;
  for (size_t t = 0; t < sizes.size(); ++t)
    addFlows(std::span<const Posting* const>(grouped).subspan(starts[t], sizes[t]), ids, sources,
             targets, links);
  graph.Links.reserve(links.size());
  for (const auto& [pair, value] : links) graph.Links.push_back({pair.Source, pair.Target, value});
  return graph;
}

bool WriteJSON(json::Writer& w, const Graph& graph) {
  if (!(w.StartObject() && json::Key(w, "nodes") && w.StartArray())) return false;
  for (const auto& node : graph.Nodes)
    if (!(w.StartObject() && json::Key(w, "id") && w.Uint64(node.ID) && json::Key(w, "name") &&
          json::String(w, node.Name) && w.EndObject()))
      return false;
  if (!(w.EndArray() && json::Key(w, "links") && w.StartArray())) return false;
  for (const auto& link : graph.Links)
    if (!(w.StartObject() && json::Key(w, "source") && w.Uint64(link.Source) &&
          json::Key(w, "target") && w.Uint64(link.Target) && json::Key(w, "value") &&
          w.Double(link.Value) && w.EndObject()))
      return false;
  return w.EndArray() && w.EndObject();
}

bool WriteJSON(std::string& out, const ExpenseResponse& expense, const json::Take& take) {
  const std::pair<const char*, const Flow*> flows[] = {{"expenses", &expense.Expenses},
                                                       {"incomes", &expense.Incomes},
                                                       {"investments", &expense.Investments},
                                                       {"taxes", &expense.Taxes}};
  // One cache serves the whole answer, in which an expense appears in the full list and again
  // under its month and year.
  DateJSONCache dates;
  // The member pointer chooses between months and years, so both sections share this code. The
  // ranges are valid only for the Postings of the flow they come from.
  auto appendGroups = [&](const std::map<std::string, PostingRange> Flow::*runs) {
    out += '{';
    for (size_t i = 0; i < 4; ++i) {
      if (i) out += ',';
      AppendJSONString(out, flows[i].first);
      out += ':';
      const Flow& flow = *flows[i].second;
      if (!appendObject(out, flow.*runs, [&](PostingRange range) {
            return appendPostings(out, flow.Postings, range, dates, take);
          }))
        return false;
    }
    out += '}';
    return true;
  };
  out += "{\"expenses\":";
  const std::vector<const Posting*>& expenses = expense.Expenses.Postings;
  if (!appendPostings(out, expenses, {0, expenses.size()}, dates, take)) return false;
  out += ",\"month_wise\":";
  if (!appendGroups(&Flow::ByMonth)) return false;
  out += ",\"year_wise\":";
  if (!appendGroups(&Flow::ByYear)) return false;
  out += ',';
  if (!appendGraphs(out, expense.Graphs)) return false;
  out += '}';
  return true;
}

bool WriteJSON(std::string& out, const ExpenseCompact& expense, const json::Take& take) {
  const std::vector<const Posting*>& expenses = expense.Expenses.Postings;
  DateJSONCache dates;
  out += "{\"expenses\":";
  if (!appendPostings(out, expenses, {0, expenses.size()}, dates, take)) return false;
  auto appendRuns = [&](const char* key, const std::map<std::string, PostingRange>& runs) {
    out += ',';
    AppendJSONString(out, key);
    out += ':';
    appendObject(out, runs, [&](PostingRange range) {
      // Only positions are written here: [0,3] stands for the first three entries of "expenses",
      // with the end excluded. The list above must therefore keep the flow's order.
      out += '[' + std::to_string(range.Begin) + ',' + std::to_string(range.End) + ']';
      return true;
    });
  };
  appendRuns("months", expense.Expenses.ByMonth);
  appendRuns("years", expense.Expenses.ByYear);
  out += ',';
  if (!appendGraphs(out, expense.Graphs)) return false;
  out += '}';
  return true;
}

}  // namespace movra::reports
