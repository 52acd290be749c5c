/*
 * Rolls every asset posting up into its account and each parent prefix. GetBalance selects and
 * prices the postings, as the sums need their market amounts. ComputeBreakdown then links each
 * account to its groups, adds each posting to the groups of its account, and turns each finished
 * group into a breakdown with its XIRR. These steps share pointers into the two maps, so nothing
 * may be erased from them in between.
 */
#include "reports/assets/balance.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "accounting/accounting.h"
#include "config/config.h"
#include "service/interest.h"
#include "service/postings.h"
#include "service/price.h"
#include "service/xirr.h"

namespace movra::reports::assets {
namespace {

struct Group {
  bool direct = false;
  AssetBreakdown sums;
  double units = 0;
  std::vector<size_t> postings;  // indices, in query order
};

// XIRR of the group's postings, with their interest test answered once for
// all groups: the flows XIRR makes, in its order.
service::Rate groupXIRR(const std::vector<Posting>& postings, const std::vector<char>& interest,
                        const std::vector<size_t>& members, const Time& now) {
  std::vector<service::CashFlow> flows;
  flows.reserve(members.size() + 1);
  double market = 0;
  for (size_t i : members) {
    const Posting& p = postings[i];
    // Checking is left out of both the flows and the closing value, so its cash doesn't affect the
    // rate of a parent such as Assets.
    if (p.Account == "Assets:Checking") continue;
    market += p.MarketAmount;
    // Flows are seen from the owner's side: a purchase of 1000 is -1000. Interest gets a flow of 0
    // while its market value still counts, so 50 of interest shows up as return and not as money
    // put in.
    flows.push_back({p.Date, interest[i] ? 0.0 : -p.Amount});
  }
  std::reverse(flows.begin(), flows.end());
  // Added after the reversal so that the closing value stays the last flow.
  flows.push_back({now, market});
  return service::XIRRRate(flows);
}

}  // namespace

std::map<std::string, AssetBreakdown> ComputeBreakdown(const snapshot::Snapshot& snapshot,
                                                       const std::vector<Posting>& postings,
                                                       const Time& now) {
  // Every posting of one account marks the same groups, so the marks of the
  // account's last posting are the ones that stay.
  struct Account {
    size_t last = 0;
    std::vector<Group*> groups;  // its prefixes, the account itself last
  };
  std::unordered_map<std::string, Account> accounts;
  // These pointers stay valid while accounts grows, because a rehash of an unordered_map doesn't
  // move its elements.
  std::vector<Account*> accountOf(postings.size());
  for (size_t i = 0; i < postings.size(); ++i) {
    Account& a = accounts[postings[i].Account];
    a.last = i;
    accountOf[i] = &a;
  }

  std::map<std::string, Group> groups;
  std::vector<std::pair<size_t, Account*>> byLast;
  byLast.reserve(accounts.size());
  for (auto& [name, account] : accounts) {
    for (auto& prefix : accounting::AccountPrefixes(name))
      account.groups.push_back(&groups[prefix]);
    byLast.emplace_back(account.last, &account);
  }
  // Later accounts overwrite the marks of earlier ones, so they must come in the order of their
  // last postings; the hash map's own order would give arbitrary marks.
  std::sort(byLast.begin(), byLast.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [last, account] : byLast) {
    for (Group* g : account->groups) g->direct = false;
    account->groups.back()->direct = true;
  }

  auto interestCache = snapshot.interest;
  const std::string currency = snapshot.config.DefaultCurrency();
  std::vector<char> interest(postings.size());
  for (size_t i = 0; i < postings.size(); ++i) {
    const Posting& p = postings[i];
    // One test serves all groups: a posting on Assets:Equity:NIFTY adds to three of them.
    interest[i] = service::IsInterest(*interestCache, p);
    bool counted = p.Account != "Assets:Checking" && !interest[i];
    for (Group* g : accountOf[i]->groups) {
      // Amounts are split by sign: 500 adds 500 to investment, -200 adds 200 to withdrawal, and 0
      // leaves both sums unchanged.
      if (counted && p.Amount >= 0) g->sums.InvestmentAmount += p.Amount;
      if (counted && p.Amount <= 0) g->sums.WithdrawalAmount += -p.Amount;
      g->sums.MarketAmount += p.MarketAmount;
      if (p.Commodity != currency) g->units += p.Quantity;
      g->postings.push_back(i);
    }
  }

  std::map<std::string, AssetBreakdown> out;
  for (auto& [name, g] : groups) {
    AssetBreakdown b = g.sums;
    b.Group = name;
    b.BalanceUnits = g.direct ? g.units : 0;
    b.LatestPrice = 0;
    service::Rate xirr = groupXIRR(postings, interest, g.postings, now);
    b.XIRR = xirr.Percent;
    b.RateStatus = xirr.Status;
    // groups is walked in key order, so each entry belongs at the end and the hint spares a
    // search.
    out.emplace_hint(out.end(), name, std::move(b));
  }
  return out;
}

BalanceReport GetBalance(const snapshot::Snapshot& snapshot, const Time& now) {
  auto postings = service::PopulateMarketPrice(
      *snapshot.prices, service::SelectLikePrefix(snapshot.postings->postings, "Assets:"), now);
  return {ComputeBreakdown(snapshot, postings, now)};
}

bool WriteJSON(json::Writer& w, const AssetBreakdown& b) {
  return w.StartObject() && json::Key(w, "group") && json::String(w, b.Group) &&
         json::Key(w, "investment_amount") && w.Double(b.InvestmentAmount) &&
         json::Key(w, "withdrawal_amount") && w.Double(b.WithdrawalAmount) &&
         json::Key(w, "market_amount") && w.Double(b.MarketAmount) &&
         json::Key(w, "balance_units") && w.Double(b.BalanceUnits) &&
         json::Key(w, "latest_price") && w.Double(b.LatestPrice) && json::Key(w, "xirr") &&
         w.Double(b.XIRR) && json::Key(w, "rate_status") &&
         json::String(w, service::RateStatusName(b.RateStatus)) && w.EndObject();
}

bool WriteJSON(json::Writer& w, const BalanceReport& report) {
  if (!w.StartObject() || !json::Key(w, "asset_breakdowns") || !w.StartObject()) return false;
  for (const auto& [name, b] : report.AssetBreakdowns)
    if (!json::Key(w, name) || !WriteJSON(w, b)) return false;
  return w.EndObject() && w.EndObject();
}

}  // namespace movra::reports::assets
