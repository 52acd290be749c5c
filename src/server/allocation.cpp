/*
 * Serves the allocation of the asset accounts: their current sums, how these built up day by day,
 * and their shares against configured targets. GetAllocation loads the Assets postings and writes
 * a market value into each before handing them to the three compute functions, which sum that
 * field. The timeline is held as flat arrays of entries with account numbers and per-day offsets,
 * which Day and WriteJSON unpack. Ancestors without postings of their own appear as zero
 * placeholders.
 */
#include "server/allocation.h"

#include <unordered_map>
#include <utility>

#include "accounting/accounting.h"
#include "config/config.h"
#include "query/query.h"
#include "server/api.h"
#include "service/price.h"

namespace movra::server::allocation {
namespace {

// The date text of timeline placeholders, written as it is instead of formatting a Time for each.
constexpr const char* kZeroTime = "0001-01-01T00:00:00Z";

// Calls f with every leading run of segments of the account, the whole
// name last: Assets, Assets:Equity, Assets:Equity:NIFTY.
template <class F>
void forEachPrefix(const std::string& account, F&& f) {
  // Each colon ends one prefix, and a name without a colon yields just itself. The views point
  // into account, so f must copy what it keeps.
  for (size_t pos = account.find(':'); pos != std::string::npos; pos = account.find(':', pos + 1))
    f(std::string_view(account).substr(0, pos));
  f(std::string_view(account));
}

struct Sums {
  double amount = 0;
  double market = 0;
};

}  // namespace

// Sums postings by exact account and adds the missing ancestors. Nothing is rolled up: a single
// posting of 100 on Assets:Equity:NIFTY gives that account 100 and leaves Assets and Assets:Equity
// at 0 with a default date.
AggregateMap computeAggregate(const std::vector<Posting>& postings, const Time& date) {
  std::map<std::string, Sums> own;
  for (const auto& p : postings) {
    auto& s = own[p.Account];
    s.amount += p.Amount;
    s.market += p.MarketAmount;
  }
  AggregateMap out;
  for (const auto& [account, sums] : own) {
    forEachPrefix(account, [&](std::string_view prefix) {
      std::string name(prefix);
      // try_emplace leaves an existing entry alone, so the sums of a parent survive its children.
      // The assignment after the loop then replaces the placeholder made for the account itself.
      out.try_emplace(name, Aggregate{Time(), name, 0, 0});
    });
    out[account] = Aggregate{date, account, sums.amount, sums.market};
  }
  return out;
}

// Takes one snapshot per day, from the first posting's date up to but not including now. Postings
// must be in ascending date order, because the first one sets the start and a single cursor passes
// over them once. With no postings, or a first one not before now, the timeline is empty.
AggregateTimeline computeAggregateTimeline(const std::vector<Posting>& postings, const Time& now) {
  AggregateTimeline t;
  if (postings.empty() || !(postings.front().Date < now)) return t;

  // Every account and ancestor that can appear, numbered in key order.
  std::map<std::string, uint32_t> names;
  for (const auto& p : postings)
    forEachPrefix(p.Account, [&](std::string_view prefix) { names.try_emplace(std::string(prefix)); });
  t.Accounts.reserve(names.size());
  // Numbers follow the map's order, so walking the nodes by index emits each day's entries sorted
  // by account.
  for (auto& [name, index] : names) {
    index = static_cast<uint32_t>(t.Accounts.size());
    t.Accounts.push_back(name);
  }

  struct Node {
    bool own = false;      // has postings of its own by now
    bool present = false;  // own, or an ancestor of an account that is
    Sums sums;
  };
  std::vector<Node> nodes(names.size());
  // An account's own index followed by its ancestors' indices.
  std::unordered_map<std::string, std::vector<uint32_t>> chains;
  auto chainOf = [&](const std::string& account) -> const std::vector<uint32_t>& {
    auto it = chains.find(account);
    if (it != chains.end()) return it->second;
    std::vector<uint32_t> chain;
    forEachPrefix(account, [&](std::string_view prefix) {
      chain.push_back(names.find(std::string(prefix))->second);
    });
    // forEachPrefix gives the full name last, but the posting loop takes the account's own node
    // from the front. The order of the ancestors behind it does not matter.
    std::swap(chain.front(), chain.back());
    return chains.emplace(account, std::move(chain)).first->second;
  };

  size_t cursor = 0;
  // Offsets has one element more than Days: the entries of day d run from Offsets[d] up to, not
  // including, Offsets[d + 1].
  t.Offsets.push_back(0);
  for (Time day = postings.front().Date; day < now; day = day.AddDate(0, 0, 1)) {
    // Cursor and sums carry over, so each day shows totals to date: postings of 100 on day 1 and
    // 50 on day 3 give 100, 100 and 150.
    for (; cursor < postings.size() && postings[cursor].Date <= day; ++cursor) {
      const Posting& p = postings[cursor];
      const auto& chain = chainOf(p.Account);
      Node& node = nodes[chain.front()];
      node.own = true;
      node.sums.amount += p.Amount;
      node.sums.market += p.MarketAmount;
      for (uint32_t i : chain) nodes[i].present = true;
    }
    t.Days.push_back(day);
    for (uint32_t i = 0; i < nodes.size(); ++i) {
      const Node& n = nodes[i];
      // An account is left out until it or a descendant has its first posting.
      if (!n.present) continue;
      if (n.own)
        t.Entries.push_back({i, false, n.sums.amount, n.sums.market});
      else
        t.Entries.push_back({i, true, 0, 0});
    }
    t.Offsets.push_back(t.Entries.size());
  }
  return t;
}

// Expands one day into a map keyed by account; d must be less than Days.size(), since Offsets[d +
// 1] is read.
AggregateMap AggregateTimeline::Day(size_t d) const {
  AggregateMap out;
  for (size_t e = Offsets[d]; e < Offsets[d + 1]; ++e) {
    const Entry& entry = Entries[e];
    const std::string& name = Accounts[entry.Account];
    out.emplace(name, Aggregate{entry.Placeholder ? Time() : Days[d], name, entry.Amount,
                                entry.MarketAmount});
  }
  return out;
}

std::vector<AllocationTargetConfig> LoadTargetConfigs() {
  std::vector<AllocationTargetConfig> configs;
  YAML::Node list = config::Get("allocation_targets");
  if (!list.IsSequence()) return configs;
  for (const auto& entry : list) {
    configs.push_back({config::FieldString(entry, "name"), config::FieldNumber(entry, "target"),
                       config::FieldStrings(entry, "accounts")});
  }
  return configs;
}

// total covers all the postings, not just those the globs match, so matched holdings worth 50 out
// of 200 give a Current of 25.
AllocationTarget computeAllocationTarget(const std::vector<Posting>& postings,
                                         const AllocationTargetConfig& config, double total,
                                         const Time& now) {
  std::vector<Posting> kept = accounting::FilterByGlob(postings, config.Accounts);
  double market = 0;
  for (const auto& p : kept) market += p.MarketAmount;
  AllocationTarget target;
  target.Name = config.Name;
  target.Target = config.Target;
  // With every asset worth nothing there is no share to speak of; 0 keeps
  // the answer a number.
  target.Current = total != 0 ? market / total * 100 : 0;
  target.Aggregates = computeAggregate(kept, now);
  return target;
}

std::optional<std::vector<AllocationTarget>> computeAllocationTargets(
    const std::vector<Posting>& postings, const Time& now) {
  std::vector<AllocationTargetConfig> configs = LoadTargetConfigs();
  // Having no targets is told apart from a list, and ends up as JSON null.
  if (configs.empty()) return std::nullopt;
  double total = 0;
  for (const auto& p : postings) total += p.MarketAmount;
  std::vector<AllocationTarget> targets;
  for (const auto& config : configs)
    targets.push_back(computeAllocationTarget(postings, config, total, now));
  return targets;
}

Allocation GetAllocation(db::Database& db) {
  std::vector<Posting> postings = query::Query::Init(db).Like("Assets:%").All();
  Time now = Time::Now();
  auto cache = service::LoadPriceCache(db);
  // Has to come before the computations below, which read MarketAmount and do not price anything
  // themselves.
  for (auto& p : postings) p.MarketAmount = service::GetMarketPrice(*cache, p, now);
  Allocation allocation;
  allocation.Aggregates = computeAggregate(postings, now);
  allocation.AggregatesTimeline = computeAggregateTimeline(postings, now);
  allocation.AllocationTargets = computeAllocationTargets(postings, now);
  return allocation;
}

// The chain stops at the first writer call that returns false, and the callers pass that result
// up.
bool WriteJSON(json::Writer& w, const Aggregate& a) {
  return w.StartObject() && json::Key(w, "date") && json::Time(w, a.Date) &&
         json::Key(w, "account") && json::String(w, a.Account) && json::Key(w, "amount") &&
         w.Double(a.Amount) && json::Key(w, "market_amount") && w.Double(a.MarketAmount) &&
         w.EndObject();
}

bool WriteJSON(json::Writer& w, const AggregateMap& aggregates) {
  if (!w.StartObject()) return false;
  for (const auto& [account, aggregate] : aggregates) {
    if (!json::Key(w, account) || !WriteJSON(w, aggregate)) return false;
  }
  return w.EndObject();
}

bool WriteJSON(json::Writer& w, const AggregateTimeline& timeline) {
  if (timeline.Days.empty()) return w.Null();
  if (!w.StartArray()) return false;
  for (size_t d = 0; d < timeline.Days.size(); ++d) {
    // Formatted once per day, as the day's entries other than placeholders share it.
    std::string day = timetext::FormatRFC3339(timeline.Days[d]);
    if (!w.StartObject()) return false;
    for (size_t e = timeline.Offsets[d]; e < timeline.Offsets[d + 1]; ++e) {
      const auto& entry = timeline.Entries[e];
      const std::string& name = timeline.Accounts[entry.Account];
      bool ok = json::Key(w, name) && w.StartObject() && json::Key(w, "date") &&
                (entry.Placeholder ? json::String(w, kZeroTime) : json::String(w, day)) &&
                json::Key(w, "account") && json::String(w, name) && json::Key(w, "amount") &&
                w.Double(entry.Amount) && json::Key(w, "market_amount") &&
                w.Double(entry.MarketAmount) && w.EndObject();
      if (!ok) return false;
    }
    if (!w.EndObject()) return false;
  }
  return w.EndArray();
}

bool WriteJSON(json::Writer& w, const AllocationTarget& target) {
  return w.StartObject() && json::Key(w, "name") && json::String(w, target.Name) &&
         json::Key(w, "target") && w.Double(target.Target) && json::Key(w, "current") &&
         w.Double(target.Current) && json::Key(w, "aggregates") &&
         WriteJSON(w, target.Aggregates) && w.EndObject();
}

bool WriteJSON(json::Writer& w, const Allocation& allocation) {
  if (!w.StartObject() || !json::Key(w, "aggregates") || !WriteJSON(w, allocation.Aggregates) ||
      !json::Key(w, "aggregates_timeline") || !WriteJSON(w, allocation.AggregatesTimeline) ||
      !json::Key(w, "allocation_targets"))
    return false;
  if (!allocation.AllocationTargets) {
    if (!w.Null()) return false;
  } else {
    if (!w.StartArray()) return false;
    for (const auto& target : *allocation.AllocationTargets)
      if (!WriteJSON(w, target)) return false;
    if (!w.EndArray()) return false;
  }
  return w.EndObject();
}

}  // namespace movra::server::allocation

namespace movra::server {

void RegisterAllocationRoutes(httplib::Server& srv, db::DB db) {
  srv.Get("/api/allocation", [db](const httplib::Request&, httplib::Response& res) {
    // The guard spans only the loading and computing; it ends with this lambda, before the JSON is
    // written.
    auto result = [&] {
      ReadGuard guard;
      return allocation::GetAllocation(*db);
    }();
    Reply(res, [&](json::Writer& w) { return allocation::WriteJSON(w, result); });
  });
}

}  // namespace movra::server
