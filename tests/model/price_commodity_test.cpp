/*
 * Checks how YAML text becomes commodity records and an optional benchmark, and how price rows are
 * replaced in a database and written as JSON. The configuration cases parse text held in memory
 * and look entries up through the commodity functions. The price case migrates a database file in
 * a temporary directory, writes through UpsertAll and reads back through All.
 */
#include <gtest/gtest.h>

#include "config/config.h"
#include "db/db.h"
#include "model/commodity/commodity.h"
#include "model/price/price.h"
#include "support/tempdir.h"

namespace movra::model {
namespace {

TEST(Commodity, LookupsDecodeTheConfigurationExactly) {
  // Keys are read whatever their letter case, as Name and TYPE show, and a missing harvest or
  // tax_category leaves 0 and None.
  auto config = config::Config::FromString(R"(
commodities:
  - name: NIFTY
    type: mutualfund
    code: 120716
    harvest: 365
    tax_category: equity
  - Name: NPS_HDFC_E
    TYPE: nps
    code: SM008001
  - name: NIFTY2
    type: mutualfund
    code: 120716
)");
  auto all = commodity::All(config);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].Code, "120716");
  EXPECT_EQ(all[0].Harvest, 365);
  EXPECT_EQ(all[1].Name, "NPS_HDFC_E");
  EXPECT_EQ(all[1].Type, config::CommodityType::NPS);
  EXPECT_EQ(all[1].Harvest, 0);
  EXPECT_EQ(all[1].Tax, config::TaxCategory::None);
  EXPECT_EQ(all[0].Tax, config::TaxCategory::Equity);
  // Two entries share this code, and the earlier one in the configuration is returned. Names,
  // unlike keys, are compared with their letter case, so "nifty" finds nothing.
  EXPECT_EQ(commodity::FindByCode(config, "120716")->Name, "NIFTY");
  EXPECT_FALSE(commodity::FindByName(config, "nifty"));
  EXPECT_EQ(commodity::FindByType(config, config::CommodityType::MutualFund).size(), 2u);
  EXPECT_TRUE(commodity::FindByType(config, config::CommodityType::Stock).empty());
  EXPECT_TRUE(commodity::All(config::Config::FromString("journal_path: x")).empty());
}

TEST(Commodity, BenchmarkEntry) {
  struct Case {
    const char* yaml;
    const char* name;  // nullptr: no benchmark
  };
  // The second case has no name, so its code ^NSEI serves as the name. An explicit null and an
  // absent key both mean no benchmark.
  for (const Case& c : {Case{"benchmark: {name: IDX, type: mutualfund, code: 120716}", "IDX"},
                        Case{"benchmark: {Type: stock, CODE: ^NSEI}", "^NSEI"},
                        Case{"benchmark: ~", nullptr}, Case{"journal_path: x", nullptr}}) {
    auto config = config::Config::FromString(c.yaml);
    const auto& b = config.Benchmark();
    ASSERT_EQ(b.has_value(), c.name != nullptr) << c.yaml;
    if (b) {
      EXPECT_EQ(b->Name, c.name) << c.yaml;
    }
  }
  // A benchmark stays out of the commodity list, even when it is written like one.
  EXPECT_TRUE(commodity::All(config::Config::FromString(
                                 "benchmark: {name: IDX, type: mutualfund, code: 120716}"))
                  .empty());
}

TEST(Price, UpsertAllReplacesOneKeyOnly) {
  testing::TempDir dir;
  auto db = db::Database::Open(dir.file("p.db"));
  price::Migrate(*db);
  auto mk = [](int day, double v, const std::string& name) {
    Price p;
    p.Date = Time::Date(2023, 4, day);
    p.CommodityType = "mutualfund";
    p.CommodityID = "1";
    p.CommodityName = name;
    p.Value = v;
    return p;
  };
  price::UpsertAll(*db, "mutualfund", "1", {mk(1, 10, "A"), mk(1, 11, "A")});
  auto other = mk(2, 5, "B");
  other.CommodityID = "2";
  price::UpsertAll(*db, "mutualfund", "2", {other});
  EXPECT_EQ(price::All(*db).size(), 3u);  // two rows of one day coexist
  // Rows are replaced by type and ID, not by name: the two rows of "1" go, one comes in, and with
  // the row of "2" that makes 2.
  price::UpsertAll(*db, "mutualfund", "1", {mk(3, 12, "A2")});
  auto rows = price::All(*db);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].CommodityName, "B");
  EXPECT_EQ(rows[1].CommodityName, "A2");
  // An empty list still clears the rows of its key, leaving just the one of "2".
  price::UpsertAll(*db, "mutualfund", "1", {});
  EXPECT_EQ(price::All(*db).size(), 1u);

  std::string out;
  // rows was read before the deletion, so rows[1] still holds its values. Its id is 4 because
  // three rows were inserted before it.
  ASSERT_TRUE(json::Serialize(out, [&](json::Writer& w) { return price::WriteJSON(w, rows[1]); }));
  EXPECT_EQ(out, R"({"id":4,"date":"2023-04-03T00:00:00Z","commodity_type":"mutualfund",)"
                 R"("commodity_id":"1","commodity_name":"A2","value":12.0})");
}

}  // namespace
}  // namespace movra::model
