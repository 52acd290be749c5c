#include "reports/allocation.h"

#include <chrono>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "accounting/accounting.h"
#include "config/config.h"
#include "service/postings.h"
#include "service/price.h"

namespace movra::reports::allocation {
namespace {

constexpr const char* kZeroTime = "0001-01-01T00:00:00Z";

// Calls f with every leading run of segments of the account, the whole
// name last: Assets, Assets:Equity, Assets:Equity:NIFTY.
template <class F>
void forEachPrefix(const std::string& account, F&& f) {
  for (size_t pos = account.find(':'); pos != std::string::npos; pos = account.find(':', pos + 1))
    f(std::string_view(account).substr(0, pos));
  f(std::string_view(account));
}

struct Sums {
  double amount = 0;
  double market = 0;
};

// -0 and 0 are written differently, so sums count as unchanged only when
// their bits are.
bool sameBits(const Sums& a, const Sums& b) {
  return std::memcmp(&a.amount, &b.amount, sizeof(double)) == 0 &&
         std::memcmp(&a.market, &b.market, sizeof(double)) == 0;
}

// Pieces of JSON rendered by the writer itself, so that the assembled text
// is exactly what writing every value one by one gives.
class Renderer {
 public:
  Renderer() : writer_(buffer_) {}
  bool Double(double d, std::string& out) {
    reset();
    return writer_.Double(d) && take(out);
  }
  bool String(std::string_view s, std::string& out) {
    reset();
    return json::String(writer_, s) && take(out);
  }

 private:
  void reset() {
    buffer_.Clear();
    writer_.Reset(buffer_);
  }
  bool take(std::string& out) {
    out.assign(buffer_.GetString(), buffer_.GetSize());
    return true;
  }
  json::Buffer buffer_;
  json::Writer writer_;
};

// The distinct accounts of a list of postings, numbered in order of first
// appearance, and each posting's number: the per-account work below then
// indexes arrays instead of looking names up once per posting.
struct AccountIndex {
  std::vector<const std::string*> names;
  std::vector<uint32_t> of;  // by posting

  explicit AccountIndex(const std::vector<Posting>& postings) {
    std::unordered_map<std::string_view, uint32_t> ids;
    of.reserve(postings.size());
    for (const auto& p : postings) {
      auto [it, fresh] = ids.try_emplace(p.Account, uint32_t(names.size()));
      if (fresh) names.push_back(&p.Account.str());
      of.push_back(it->second);
    }
  }
};

// The entries of the accounts selected (all when selected is empty) with
// their sums, and a placeholder for every ancestor without its own.
AggregateMap aggregateOf(const AccountIndex& index, const std::vector<Sums>& sums,
                         const std::vector<bool>& selected, const Time& date) {
  AggregateMap out;
  for (uint32_t a = 0; a < index.names.size(); ++a) {
    if (!selected.empty() && !selected[a]) continue;
    const std::string& account = *index.names[a];
    forEachPrefix(account, [&](std::string_view prefix) {
      std::string name(prefix);
      out.try_emplace(name, Aggregate{Time(), name, 0, 0});
    });
    out[account] = Aggregate{date, account, sums[a].amount, sums[a].market};
  }
  return out;
}

// Sums per account, each in posting order.
std::vector<Sums> sumsOf(const std::vector<Posting>& postings, const AccountIndex& index) {
  std::vector<Sums> sums(index.names.size());
  for (size_t i = 0; i < postings.size(); ++i) {
    uint32_t a = index.of[i];
    sums[a].amount += postings[i].Amount;
    sums[a].market += postings[i].MarketAmount;
  }
  return sums;
}

AggregateTimeline timelineOf(const std::vector<Posting>& postings, const AccountIndex& index,
                             const Time& now) {
  AggregateTimeline t;
  if (postings.empty() || !(postings.front().Date < now)) return t;

  // Every account and ancestor that can appear, numbered in key order.
  std::map<std::string, uint32_t> names;
  for (const std::string* account : index.names)
    forEachPrefix(*account,
                  [&](std::string_view prefix) { names.try_emplace(std::string(prefix)); });
  t.Accounts.reserve(names.size());
  for (auto& [name, number] : names) {
    number = static_cast<uint32_t>(t.Accounts.size());
    t.Accounts.push_back(name);
  }
  // Per account of the postings: its own number, then its ancestors'.
  std::vector<std::vector<uint32_t>> chains(index.names.size());
  for (uint32_t a = 0; a < index.names.size(); ++a) {
    forEachPrefix(*index.names[a], [&](std::string_view prefix) {
      chains[a].push_back(names.find(std::string(prefix))->second);
    });
    std::swap(chains[a].front(), chains[a].back());
  }

  struct Node {
    bool own = false;      // has postings of its own by now
    bool present = false;  // own, or an ancestor of an account that is
    Sums sums;
  };
  std::vector<Node> nodes(names.size());
  auto days = std::chrono::duration_cast<std::chrono::hours>(now - postings.front().Date).count();
  t.Entries.reserve(size_t(days / 24 + 2) * nodes.size());
  size_t cursor = 0;
  t.Offsets.push_back(0);
  for (Time day = postings.front().Date; day < now; day = day.AddDate(0, 0, 1)) {
    for (; cursor < postings.size() && postings[cursor].Date <= day; ++cursor) {
      const Posting& p = postings[cursor];
      const auto& chain = chains[index.of[cursor]];
      Node& node = nodes[chain.front()];
      node.own = true;
      node.sums.amount += p.Amount;
      node.sums.market += p.MarketAmount;
      for (uint32_t i : chain) nodes[i].present = true;
    }
    t.Days.push_back(day);
    for (uint32_t i = 0; i < nodes.size(); ++i) {
      const Node& n = nodes[i];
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

// A target from the per-account sums of all postings: the sums of the
// target's accounts are the same as those of its postings alone.
AllocationTarget targetOf(const AccountIndex& index, const std::vector<Sums>& sums,
                          const AllocationTargetConfig& config, double total, const Time& now) {
  // Each account meets the patterns once, in order of first appearance, as
  // it would in FilterByGlob; a malformed pattern is fatal just the same.
  std::vector<Posting> firsts(index.names.size());
  for (uint32_t a = 0; a < index.names.size(); ++a) firsts[a].Account = *index.names[a];
  std::unordered_map<std::string_view, uint32_t> ids;
  for (uint32_t a = 0; a < index.names.size(); ++a) ids.emplace(*index.names[a], a);
  std::vector<bool> selected(index.names.size(), false);
  bool any = false;
  double market = 0;
  for (const auto& kept : accounting::FilterByGlob(firsts, config.Accounts)) {
    uint32_t a = ids.at(kept.Account);
    selected[a] = true;
    market += sums[a].market;
    any = true;
  }
  AllocationTarget target;
  target.Name = config.Name;
  target.Target = config.Target;
  // With every asset worth nothing there is no share to speak of; 0 keeps
  // the answer a number.
  target.Current = total != 0 ? market / total * 100 : 0;
  if (any) target.Aggregates = aggregateOf(index, sums, selected, now);
  return target;
}

std::optional<std::vector<AllocationTarget>> targetsOf(const config::Config& settings,
                                                       const AccountIndex& index,
                                                       const std::vector<Sums>& sums,
                                                       const Time& now) {
  std::vector<AllocationTargetConfig> configs = LoadTargetConfigs(settings);
  if (configs.empty()) return std::nullopt;
  double total = 0;
  for (const auto& s : sums) total += s.market;
  std::vector<AllocationTarget> targets;
  for (const auto& config : configs) targets.push_back(targetOf(index, sums, config, total, now));
  return targets;
}

}  // namespace

AggregateMap ComputeAggregate(const std::vector<Posting>& postings, const Time& date) {
  AccountIndex index(postings);
  return aggregateOf(index, sumsOf(postings, index), {}, date);
}

AggregateTimeline ComputeAggregateTimeline(const std::vector<Posting>& postings, const Time& now) {
  return timelineOf(postings, AccountIndex(postings), now);
}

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

std::vector<AllocationTargetConfig> LoadTargetConfigs(const config::Config& settings) {
  return settings.AllocationTargets();
}

AllocationTarget ComputeAllocationTarget(const std::vector<Posting>& postings,
                                         const AllocationTargetConfig& config, double total,
                                         const Time& now) {
  AccountIndex index(postings);
  return targetOf(index, sumsOf(postings, index), config, total, now);
}

std::optional<std::vector<AllocationTarget>> ComputeAllocationTargets(
    const config::Config& settings, const std::vector<Posting>& postings, const Time& now) {
  AccountIndex index(postings);
  return targetsOf(settings, index, sumsOf(postings, index), now);
}

Allocation GetAllocation(const snapshot::Snapshot& snapshot, const Time& now) {
  std::vector<Posting> postings = service::SelectLikePrefix(snapshot.postings->postings, "Assets:");
  for (auto& p : postings)
    p.MarketAmount = service::GetMarketPrice(*snapshot.postings->prices, p, now);
  AccountIndex index(postings);
  std::vector<Sums> sums = sumsOf(postings, index);
  Allocation allocation;
  allocation.Aggregates = aggregateOf(index, sums, {}, now);
  allocation.AggregatesTimeline = timelineOf(postings, index, now);
  allocation.AllocationTargets = targetsOf(snapshot.config, index, sums, now);
  return allocation;
}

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
  // Most accounts keep their sums from one day to the next, so each
  // account's text is rendered once per change and every day's map is
  // assembled from these pieces and handed to the writer whole.
  Renderer render;
  const size_t n = timeline.Accounts.size();
  std::vector<std::string> heads(n);         // "NAME":{"date":"
  std::vector<std::string> accounts(n);      // ","account":"NAME","amount":
  std::vector<std::string> placeholders(n);  // 0001-01-01T00:00:00Z","account":...}
  std::vector<std::string> tails(n);         // ","account":"NAME","amount":A,"market_amount":M}
  std::vector<Sums> rendered(n);
  std::vector<bool> hasTail(n, false);
  std::string name, zero;
  if (!render.Double(0, zero)) return false;
  for (size_t i = 0; i < n; ++i) {
    if (!render.String(timeline.Accounts[i], name)) return false;
    heads[i] = name + ":{\"date\":\"";
    accounts[i] = "\",\"account\":" + name + ",\"amount\":";
    placeholders[i] = kZeroTime + accounts[i] + zero + ",\"market_amount\":" + zero + "}";
  }

  if (!w.StartArray()) return false;
  std::string day, amount, market;
  for (size_t d = 0; d < timeline.Days.size(); ++d) {
    std::string date = timetext::FormatRFC3339Seconds(timeline.Days[d]);
    day.assign("{");
    for (size_t e = timeline.Offsets[d]; e < timeline.Offsets[d + 1]; ++e) {
      const auto& entry = timeline.Entries[e];
      const uint32_t i = entry.Account;
      if (e > timeline.Offsets[d]) day += ',';
      day += heads[i];
      if (entry.Placeholder) {
        day += placeholders[i];
        continue;
      }
      Sums sums{entry.Amount, entry.MarketAmount};
      if (!hasTail[i] || !sameBits(rendered[i], sums)) {
        if (!render.Double(sums.amount, amount) || !render.Double(sums.market, market))
          return false;
        tails[i].assign(accounts[i]).append(amount).append(",\"market_amount\":").append(market);
        tails[i] += '}';
        rendered[i] = sums;
        hasTail[i] = true;
      }
      day += date;
      day += tails[i];
    }
    day += '}';
    if (!json::RawValue(w, day, rapidjson::kObjectType)) return false;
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

}  // namespace movra::reports::allocation

namespace movra::reports {}  // namespace movra::reports
