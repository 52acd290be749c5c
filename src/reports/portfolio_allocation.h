// The portfolio allocation: a look through the held mutual funds into the
// securities they disclose. Each fund's value today is split over its
// holdings by their share of the fund, and the pieces are grouped by
// security name and type, by type, by rating (debt) and by industry (equity).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "json/json.h"
#include "snapshot/snapshot.h"
#include "utils/time.h"

namespace movra::reports::portfolio_allocation {

// The part of one fund in one security or group.
struct CommodityBreakdown {
  std::string ParentCommodityID;
  std::string CommodityName;
  std::string SecurityName;
  std::string SecurityRating;
  std::string SecurityIndustry;
  double Percentage = 0;   // share in its group, once grouped
  std::string SecurityID;  // after merging, every merged identifier joined by ","
  std::string SecurityType;
  double Amount = 0;
};

struct PortfolioAggregate {
  std::string Group;
  std::string SubGroup;
  std::string ID;  // Group + ":" + SubGroup
  double Percentage = 0;
  double Amount = 0;
  std::vector<CommodityBreakdown> Breakdowns;  // one per fund
};

struct PortfolioDimension {
  std::string Group;
  std::function<std::string(const CommodityBreakdown&)> GroupFn;
  std::string SubGroup;
  std::function<std::string(const CommodityBreakdown&)> SubGroupFn;
  std::function<bool(const CommodityBreakdown&)> FilterFn;
};

struct PortfolioAllocation {
  std::vector<std::string> Commodities;
  std::vector<PortfolioAggregate> NameAndSecurityType;
  std::vector<PortfolioAggregate> SecurityType;
  std::vector<PortfolioAggregate> Rating;
  std::vector<PortfolioAggregate> Industry;
};

PortfolioAllocation GetPortfolioAllocation(const snapshot::Snapshot& snapshot, const Time& now);

// The four dimensions, in the order of the answer's members.
const std::vector<PortfolioDimension>& Dimensions();

std::vector<CommodityBreakdown> ComputePortfolioAggregate(const snapshot::Snapshot& snapshot,
                                                          const std::string& name, double total);
// One breakdown per fund, in the order funds first appear.
std::vector<CommodityBreakdown> MergeBreakdowns(const std::vector<CommodityBreakdown>& breakdowns);
// Largest share first. A group or dimension worth 0 gives shares of 0.
std::vector<PortfolioAggregate> RollupPortfolioAggregate(
    const PortfolioDimension& dimension, const std::vector<CommodityBreakdown>& breakdowns);

bool WriteJSON(json::Writer& w, const CommodityBreakdown& b);
bool WriteJSON(json::Writer& w, const PortfolioAggregate& a);
bool WriteJSON(json::Writer& w, const PortfolioAllocation& allocation);

}  // namespace movra::reports::portfolio_allocation

namespace movra::reports {}  // namespace movra::reports
