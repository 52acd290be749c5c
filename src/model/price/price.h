// Price: one dated unit price of one commodity, and its table `prices`,
// replaced per (commodity type, commodity id) by the market-data sync.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/value.h"
#include "json/json.h"
#include "model/commodity/commodity.h"
#include "utils/time.h"

namespace movra::model::price {

struct Price {
  uint64_t ID = 0;
  Time Date;
  commodity::CommodityType CommodityType;
  std::string CommodityID;
  std::string CommodityName;
  double Value = 0;

  // Prices order by instant only; two prices of one instant are equivalent.
  bool Less(const Price& other) const { return Date < other.Date; }
};

bool WriteJSON(json::Writer& w, const Price& p);
bool WriteJSON(json::Writer& w, const std::vector<Price>& prices);

const db::Table& Table();
void Migrate(db::Database& db);

// Replaces every stored price of (type, id) with the list, in one transaction.
void UpsertAll(db::Database& db, const commodity::CommodityType& type,
               const std::string& commodityID, const std::vector<Price>& prices);

// A benchmark's prices are stored apart from every commodity's, under this
// type and the id BenchmarkID, so that a benchmark named like a commodity of
// the journal never prices it.
inline constexpr const char* kBenchmarkType = "benchmark";
std::string BenchmarkID(std::string_view type, std::string_view code);
// Replaces the stored prices of the benchmark (type, code) with the list,
// stored apart as above, in one transaction. Rows that earlier versions
// stored for it under its own type, code and name go too.
void UpsertBenchmark(db::Database& db, std::string_view type, const std::string& code,
                     const std::string& name, std::vector<Price> prices);

// Every stored row in stored order (ascending id); the second on a
// connection already taken (inside a read of several tables).
std::vector<Price> All(db::Database& db);
std::vector<Price> All(db::Conn& conn);

}  // namespace movra::model::price

namespace movra {
using model::price::Price;
}
