/*
 * Sums liability and interest postings into one group per account prefix in a single pass, then
 * derives the interest paid and the APR of each group. The groups are laid out from the liability
 * accounts before any sum is taken, and every later step relies on that fixed set. GetBalance
 * makes the two selections and passes them on; the JSON writers nest the result by group name.
 */
#include "reports/liabilities/balance.h"

#include <utility>

#include "accounting/accounting.h"
#include "reports/liabilities/postings.h"
#include "service/interest.h"
#include "service/xirr.h"

namespace movra::reports::liabilities {
namespace {

struct Group {
  AssetBreakdown sums;
  // Into the lists the breakdown is computed from: a posting counts in
  // every group above its account, and copies of them all would be
  // several times the size of the lists.
  std::vector<const Posting*> postings;
};

}  // namespace

std::map<std::string, AssetBreakdown> ComputeBreakdown(const snapshot::Snapshot& snapshot,
                                                       const std::vector<Posting>& postings,
                                                       const std::vector<Posting>& interestPostings,
                                                       const Time& now) {
  std::map<std::string, Group> groups;
  // Indexing creates the group. The lambda below only looks groups up, so interest booked for a
  // name without a liability posting is dropped.
  for (const Posting& p : postings)
    for (auto& prefix : accounting::AccountPrefixes(p.Account)) groups[prefix];

  auto interest = snapshot.interest;
  auto add = [&](const Posting& p, const std::string& account) {
    bool isInterest = service::IsInterest(*interest, p);
    for (auto& prefix : accounting::AccountPrefixes(account)) {
      auto it = groups.find(prefix);
      if (it == groups.end()) continue;
      AssetBreakdown& s = it->second.sums;
      if (p.Amount <= 0 && !isInterest) s.DrawnAmount += -p.Amount;
      // An interest posting counts as repaid without lowering the balance. Drawn 1000, then 300
      // paid to the loan and 50 as interest: repaid 350, balance 700, so interest is 350 + 700 -
      // 1000 = 50.
      if (p.Amount >= 0) s.RepaidAmount += p.Amount;
      if (!isInterest) s.BalanceAmount += -p.MarketAmount;
      it->second.postings.push_back(&p);
    }
  };
  for (const Posting& p : postings) add(p, p.Account);
  // Expenses:Interest:Car is counted as Liabilities:Car and so also reaches the parent
  // Liabilities.
  for (const Posting& p : interestPostings) add(p, "Liabilities:" + p.RestName(2));

  std::map<std::string, AssetBreakdown> out;
  for (auto& [name, g] : groups) {
    AssetBreakdown b = g.sums;
    b.Group = name;
    b.InterestAmount = (b.RepaidAmount + b.BalanceAmount) - b.DrawnAmount;
    service::Rate apr = service::APRRate(g.postings, now);
    b.APR = apr.Percent;
    b.RateStatus = apr.Status;
    // The groups come in key order, so the end is the right hint for each insertion.
    out.emplace_hint(out.end(), name, std::move(b));
  }
  return out;
}

BalanceReport GetBalance(const snapshot::Snapshot& snapshot, const Time& now) {
  // The groups point into both lists during the call; the temporary interest list lives until the
  // return value is built.
  auto postings = LiabilityPostings(snapshot, now);
  return {ComputeBreakdown(snapshot, postings, InterestPostings(snapshot), now)};
}

bool WriteJSON(json::Writer& w, const AssetBreakdown& b) {
  return w.StartObject() && json::Key(w, "group") && json::String(w, b.Group) &&
         json::Key(w, "drawn_amount") && w.Double(b.DrawnAmount) && json::Key(w, "repaid_amount") &&
         w.Double(b.RepaidAmount) && json::Key(w, "interest_amount") &&
         w.Double(b.InterestAmount) && json::Key(w, "balance_amount") &&
         w.Double(b.BalanceAmount) && json::Key(w, "apr") && w.Double(b.APR) &&
         json::Key(w, "rate_status") && json::String(w, service::RateStatusName(b.RateStatus)) &&
         w.EndObject();
}

bool WriteJSON(json::Writer& w, const BalanceReport& report) {
  if (!w.StartObject() || !json::Key(w, "liability_breakdowns") || !w.StartObject()) return false;
  for (const auto& [name, b] : report.LiabilityBreakdowns)
    if (!json::Key(w, name) || !WriteJSON(w, b)) return false;
  return w.EndObject() && w.EndObject();
}

}  // namespace movra::reports::liabilities
