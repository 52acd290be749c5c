// Portfolio: one disclosed holding of one mutual fund, table `portfolios`,
// replaced per (commodity type, parent commodity id) by the portfolio sync.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/value.h"
#include "json/json.h"
#include "model/commodity/commodity.h"

namespace movra::model::portfolio {

struct Portfolio {
  uint64_t ID = 0;
  commodity::CommodityType CommodityType;
  std::string ParentCommodityID;
  std::string SecurityID;
  std::string SecurityName;
  std::string SecurityType;
  std::string SecurityRating;
  std::string SecurityIndustry;
  double Percentage = 0;  // share of the fund's net assets, in percent
};

bool WriteJSON(json::Writer& w, const Portfolio& p);

const db::Table& Table();
void Migrate(db::Database& db);

// Replaces every holding of (type, parent id) with the list, in one transaction.
void UpsertAll(db::Database& db, const commodity::CommodityType& commodityType,
               const std::string& parentCommodityID, const std::vector<Portfolio>& portfolios);
// Every holding of one fund, in stored order.
std::vector<Portfolio> GetPortfolios(db::Database& db, const std::string& parentCommodityID);
// Every holding of every fund, in stored order; none before the table exists.
std::vector<Portfolio> All(db::Database& db);
// The distinct funds that have holdings.
std::vector<std::string> GetAllParentCommodityIDs(db::Database& db);

}  // namespace movra::model::portfolio

namespace movra {
using model::portfolio::Portfolio;
}
