/*
 * Checks two SQLite-backed stores, fund holdings and the yearly cost inflation index, against a
 * fresh database in a temporary directory. In both, an upsert replaces rows rather than merging
 * them: holdings per pair of commodity type and parent id, the index as a whole table. Each
 * store's table must be migrated before the first upsert.
 */
#include <gtest/gtest.h>

#include "db/db.h"
#include "model/cii/cii.h"
#include "model/portfolio/portfolio.h"
#include "support/captured_log.h"
#include "support/tempdir.h"
#include "utils/error.h"

namespace movra::model {
namespace {

// Fields are filled by position, so reordering Portfolio's members would shift these strings
// without a compile error. The id is left 0 for the store to assign.
Portfolio holding(const std::string& fund, const std::string& isin, double percentage) {
  return Portfolio{0, "mutualfund", fund, isin, "Name " + isin, "Equity", "", "Banks", percentage};
}

TEST(PortfolioStore, ReplacesOneFundOnly) {
  testing::TempDir dir;
  auto db = db::Database::Open(dir.file("p.db"));
  portfolio::Migrate(*db);
  portfolio::UpsertAll(*db, "mutualfund", "1", {holding("1", "A", 5), holding("1", "B", 3)});
  portfolio::UpsertAll(*db, "mutualfund", "2", {holding("2", "C", 7)});
  portfolio::UpsertAll(*db, "stock", "1", {});  // another type with the same id is another key
  portfolio::UpsertAll(*db, "mutualfund", "1", {holding("1", "D", 9), holding("1", "E", 1.5)});

  auto first = portfolio::GetPortfolios(*db, "1");
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].SecurityID, "D");
  EXPECT_EQ(first[1].SecurityID, "E");
  EXPECT_DOUBLE_EQ(first[1].Percentage, 1.5);
  EXPECT_EQ(first[0].SecurityIndustry, "Banks");
  EXPECT_LT(first[0].ID, first[1].ID);
  auto second = portfolio::GetPortfolios(*db, "2");
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].SecurityName, "Name C");

  auto ids = portfolio::GetAllParentCommodityIDs(*db);
  // The query's order is not part of the check, hence the sort. Fund 1 has two rows yet must be
  // listed once.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"1", "2"}));

  std::string out;
  // The id is 3 because fund 1's first two rows took 1 and 2, and replacing them later left fund
  // 2's row alone.
  ASSERT_TRUE(json::Serialize(out, [&](json::Writer& w) { return WriteJSON(w, second[0]); }));
  EXPECT_EQ(out,
            R"({"id":3,"commodity_type":"mutualfund","parent_commodity_id":"2","security_id":"C",)"
            R"("security_name":"Name C","security_type":"Equity","security_rating":"",)"
            R"("security_industry":"Banks","percentage":7.0})");
}

// Members are built in this order and destroyed in reverse: the directory must exist before the
// database opens in it and outlive the handle.
class IndexStore : public ::testing::Test {
 protected:
  testing::TempDir dir;
  db::DB db = db::Database::Open(dir.file("c.db"));
  testing::CapturedLog log;
};

TEST_F(IndexStore, LookupWithFallback) {
  cii::Migrate(*db);
  // The newest year is deliberately not inserted last, so a fallback to the last row would give
  // 331 instead of 348.
  cii::UpsertAll(*db, {{0, "2001-02", 100}, {0, "2023-24", 348}, {0, "2022-23", 331}});
  EXPECT_EQ(cii::GetIndex(*db, "2022-23"), 331u);
  EXPECT_EQ(log.text(), "");

  EXPECT_EQ(cii::GetIndex(*db, "2030-31"), 348u);
  EXPECT_EQ(log.text(), log::Format(log::Level::Warn,
                                    "Cost Inflation Index not found for 2030-31. Falling back to "
                                    "latest available value"));
}

TEST_F(IndexStore, ReplacementAndEmptyTables) {
  // Never synced (no table) and synced empty: the text says what to run.
  auto missing = [&] {
    try {
      cii::GetIndex(*db, "2023-24");
    } catch (const movra::Error& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(missing(), cii::kMissingIndex);
  cii::Migrate(*db);
  cii::UpsertAll(*db, {{0, "2023-24", 348}, {0, "2024-25", 363}});
  cii::UpsertAll(*db, {{0, "2024-25", 363}});
  std::vector<std::pair<int64_t, std::string>> rows;
  db->With([&](db::Conn& c) {
    c.Query("SELECT id, financial_year FROM ciis", {},
            [&](const db::Row& r) { rows.emplace_back(r.Int(0), r.Text(1)); });
  });
  // The 2023-24 row is gone and numbering starts at 1 again, since the second list replaced the
  // whole table.
  EXPECT_EQ(rows, (decltype(rows){{1, "2024-25"}}));

  cii::UpsertAll(*db, {});
  EXPECT_EQ(missing(), cii::kMissingIndex);
}

}  // namespace
}  // namespace movra::model
