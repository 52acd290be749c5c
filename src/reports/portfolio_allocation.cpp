/*
 * Looks through the funds held to the securities inside them and shows how the money is spread by
 * name, type, rating and industry. GetPortfolioAllocation values each fund's asset postings,
 * ComputePortfolioAggregate splits the balance over the fund's portfolio rows, and
 * RollupPortfolioAggregate groups those parts once per dimension. Within a group, MergeBreakdowns
 * leaves one entry per fund. Percentages are worked out last, because they need the finished sums.
 */
#include "reports/portfolio_allocation.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "accounting/accounting.h"
#include "model/commodity/commodity.h"
#include "model/portfolio/portfolio.h"
#include "service/postings.h"
#include "service/price.h"

namespace movra::reports::portfolio_allocation {
namespace {

// A fund whose value is at most this is taken as sold.
constexpr double kHeldThreshold = 0.0001;

// Gives securities without a type, rating or industry a group of their own. The breakdown itself
// keeps the empty value.
std::string orUnknown(const std::string& value) { return value.empty() ? "unknown" : value; }

// part of whole in percent; 0 when the whole is worth nothing, so that the
// answer stays a number.
double share(double part, double whole) { return whole != 0 ? part / whole * 100 : 0; }

// An empty list is written as [], not as null.
bool writeAggregates(json::Writer& w, const std::vector<PortfolioAggregate>& aggregates) {
  if (!w.StartArray()) return false;
  for (const auto& a : aggregates)
    if (!WriteJSON(w, a)) return false;
  return w.EndArray();
}

}  // namespace

// The list is built on the first call and shared afterwards. Its order matters:
// GetPortfolioAllocation picks the dimensions by index, so a new one belongs at the end.
const std::vector<PortfolioDimension>& Dimensions() {
  static const std::vector<PortfolioDimension> dimensions = [] {
    auto name = [](const CommodityBreakdown& b) { return b.SecurityName; };
    auto type = [](const CommodityBreakdown& b) { return orUnknown(b.SecurityType); };
    auto rating = [](const CommodityBreakdown& b) { return orUnknown(b.SecurityRating); };
    auto industry = [](const CommodityBreakdown& b) { return orUnknown(b.SecurityIndustry); };
    // The filter also sets what 100 percent means. Rating covers debt alone and Industry equity
    // alone, so their percentages are shares of that part and not of the whole portfolio.
    auto every = [](const CommodityBreakdown&) { return true; };
    auto debt = [](const CommodityBreakdown& b) { return b.SecurityType == "debt"; };
    auto equity = [](const CommodityBreakdown& b) { return b.SecurityType == "equity"; };
    return std::vector<PortfolioDimension>{
        {"SecurityName", name, "SecurityType", type, every},
        {"SecurityType", type, "SecurityType", type, every},
        {"Rating", rating, "Rating", rating, debt},
        {"Industry", industry, "Industry", industry, equity},
    };
  }();
  return dimensions;
}

std::vector<CommodityBreakdown> ComputePortfolioAggregate(const snapshot::Snapshot& snapshot,
                                                          const std::string& name, double total) {
  Commodity commodity = model::commodity::FindByName(snapshot.config, name).value_or(Commodity{});
  std::vector<CommodityBreakdown> breakdowns;
  // One breakdown per portfolio row. Percentage is not set here; the rollup fills it in with the
  // share within a group.
  for (const auto& row : snapshot.PortfoliosOf(commodity.Code)) {
    CommodityBreakdown b;
    b.ParentCommodityID = row.ParentCommodityID;
    b.CommodityName = commodity.Name;
    b.SecurityName = row.SecurityName;
    b.SecurityRating = row.SecurityRating;
    b.SecurityIndustry = row.SecurityIndustry;
    b.SecurityID = row.SecurityID;
    b.SecurityType = row.SecurityType;
    // A row of 25 percent in a fund worth 8000 gives 2000. The rows are not scaled to 100, so the
    // parts add up to the balance only if the percentages do.
    b.Amount = total * row.Percentage / 100;
    breakdowns.push_back(std::move(b));
  }
  return breakdowns;
}

// Folds a group's entries into one per fund, in order of first appearance. A fund with two AA
// bonds worth 30 and 20 becomes a single entry of 50 in the AA group, with both security IDs
// joined by a comma. The other fields, such as the security name, are those of the first entry.
std::vector<CommodityBreakdown> MergeBreakdowns(const std::vector<CommodityBreakdown>& breakdowns) {
  std::vector<CommodityBreakdown> merged;
  std::unordered_map<std::string, size_t> byFund;
  for (const auto& b : breakdowns) {
    // The map stores an index and not a pointer, since push_back may move the elements of merged.
    auto [it, fresh] = byFund.try_emplace(b.CommodityName, merged.size());
    if (fresh) {
      merged.push_back(b);
      merged.back().Percentage = 0;
      continue;
    }
    CommodityBreakdown& m = merged[it->second];
    m.Amount += b.Amount;
    m.SecurityID += ",";
    m.SecurityID += b.SecurityID;
  }
  return merged;
}

// Filters, groups and merges the parts, then computes two kinds of percentage: each fund's share
// of its group and each group's share of the filtered total. With debt of 400, of which 100 is
// rated AAA, the AAA group gets 25 percent however much equity there is.
std::vector<PortfolioAggregate> RollupPortfolioAggregate(
    const PortfolioDimension& dimension, const std::vector<CommodityBreakdown>& breakdowns) {
  double total = 0;
  std::map<std::string, std::vector<CommodityBreakdown>> groups;
  for (const auto& b : breakdowns) {
    if (!dimension.FilterFn(b)) continue;
    total += b.Amount;
    // The key joins group and subgroup, so a security name that occurs with two types gives two
    // groups.
    groups[dimension.GroupFn(b) + ":" + dimension.SubGroupFn(b)].push_back(b);
  }
  std::vector<PortfolioAggregate> aggregates;
  for (auto& [key, members] : groups) {
    PortfolioAggregate a;
    a.Breakdowns = MergeBreakdowns(members);
    for (const auto& m : a.Breakdowns) a.Amount += m.Amount;
    // This needs a second loop, as the group's amount is complete only after the first.
    for (auto& m : a.Breakdowns) m.Percentage = share(m.Amount, a.Amount);
    // The first merged entry is a copy of the group's first member with changes only to amount,
    // percentage and security ID, which the dimension functions do not read. It therefore gives
    // the same names the key was built from.
    a.Group = dimension.GroupFn(a.Breakdowns.front());
    a.SubGroup = dimension.SubGroupFn(a.Breakdowns.front());
    a.ID = key;
    a.Percentage = share(a.Amount, total);
    aggregates.push_back(std::move(a));
  }
  // Largest share first. Groups with equal shares stay in key order, because the map delivered
  // them that way and the sort is stable.
  std::stable_sort(aggregates.begin(), aggregates.end(),
                   [](const PortfolioAggregate& a, const PortfolioAggregate& b) {
                     return a.Percentage > b.Percentage;
                   });
  return aggregates;
}

// Portfolios are tied to a commodity's code while postings carry its name, so the codes are first
// turned into configured commodities and their names then select the postings.
PortfolioAllocation GetPortfolioAllocation(const snapshot::Snapshot& snapshot, const Time& now) {
  std::vector<Commodity> funds;
  for (const auto& id : snapshot.portfolioParents) {
    // A code no configured commodity carries has nothing to look through.
    if (auto fund = model::commodity::FindByCode(snapshot.config, id))
      funds.push_back(std::move(*fund));
  }

  PortfolioAllocation result;
  // Without a fund all the lists stay empty, and the postings are not scanned.
  if (funds.empty()) return result;
  std::unordered_set<std::string> names;
  for (const auto& fund : funds) names.insert(fund.Name);
  std::map<std::string, std::vector<Posting>> byFund;
  for (const auto& p : snapshot.postings->postings) {
    if (!names.count(p.Commodity) || !service::AccountLikePrefix(p.Account, "Assets:")) continue;
    // The snapshot is read-only, so the market amount is set on a copy.
    Posting valued = p;
    valued.MarketAmount = service::GetMarketPrice(*snapshot.postings->prices, p, now);
    byFund[p.Commodity].push_back(std::move(valued));
  }

  std::vector<CommodityBreakdown> breakdowns;
  // The map is sorted, so Commodities comes out in name order.
  for (const auto& [name, fundPostings] : byFund) {
    double balance = accounting::CurrentBalance(fundPostings);
    // This drops negative balances as well as sold funds, and such a fund is missing from
    // Commodities too.
    if (balance <= kHeldThreshold) continue;
    result.Commodities.push_back(name);
    auto parts = ComputePortfolioAggregate(snapshot, name, balance);
    breakdowns.insert(breakdowns.end(), std::make_move_iterator(parts.begin()),
                      std::make_move_iterator(parts.end()));
  }

  const auto& dimensions = Dimensions();
  // Each rollup starts from the same full list and applies its own filter, so the order of these
  // four calls does not matter.
  result.NameAndSecurityType = RollupPortfolioAggregate(dimensions[0], breakdowns);
  result.SecurityType = RollupPortfolioAggregate(dimensions[1], breakdowns);
  result.Rating = RollupPortfolioAggregate(dimensions[2], breakdowns);
  result.Industry = RollupPortfolioAggregate(dimensions[3], breakdowns);
  return result;
}

// After a rollup, percentage is the fund's share of its group, and security_id may hold several
// IDs separated by commas.
bool WriteJSON(json::Writer& w, const CommodityBreakdown& b) {
  return w.StartObject() && json::Key(w, "parent_commodity_id") &&
         json::String(w, b.ParentCommodityID) && json::Key(w, "commodity_name") &&
         json::String(w, b.CommodityName) && json::Key(w, "security_name") &&
         json::String(w, b.SecurityName) && json::Key(w, "security_rating") &&
         json::String(w, b.SecurityRating) && json::Key(w, "security_industry") &&
         json::String(w, b.SecurityIndustry) && json::Key(w, "percentage") &&
         w.Double(b.Percentage) && json::Key(w, "security_id") && json::String(w, b.SecurityID) &&
         json::Key(w, "security_type") && json::String(w, b.SecurityType) &&
         json::Key(w, "amount") && w.Double(b.Amount) && w.EndObject();
}

// The id is the joined group and subgroup key, and percentage is the share among the groups of the
// same dimension.
bool WriteJSON(json::Writer& w, const PortfolioAggregate& a) {
  if (!(w.StartObject() && json::Key(w, "group") && json::String(w, a.Group) &&
        json::Key(w, "sub_group") && json::String(w, a.SubGroup) && json::Key(w, "id") &&
        json::String(w, a.ID) && json::Key(w, "percentage") && w.Double(a.Percentage) &&
        json::Key(w, "amount") && w.Double(a.Amount) && json::Key(w, "breakdowns") &&
        w.StartArray()))
    return false;
  for (const auto& b : a.Breakdowns)
    if (!WriteJSON(w, b)) return false;
  return w.EndArray() && w.EndObject();
}

// The chain stops at the first write that fails, leaving the output incomplete.
bool WriteJSON(json::Writer& w, const PortfolioAllocation& allocation) {
  if (!w.StartObject() || !json::Key(w, "commodities") || !w.StartArray()) return false;
  for (const auto& name : allocation.Commodities)
    if (!json::String(w, name)) return false;
  return w.EndArray() && json::Key(w, "name_and_security_type") &&
         writeAggregates(w, allocation.NameAndSecurityType) && json::Key(w, "security_type") &&
         writeAggregates(w, allocation.SecurityType) && json::Key(w, "rating") &&
         writeAggregates(w, allocation.Rating) && json::Key(w, "industry") &&
         writeAggregates(w, allocation.Industry) && w.EndObject();
}

}  // namespace movra::reports::portfolio_allocation

namespace movra::reports {}  // namespace movra::reports
