/*
 * Stores and reads unit prices in the table `prices`. Both upserts delete the old rows of one
 * commodity or benchmark and insert the new list in the same transaction, so a reader finds either
 * the old prices or the new ones. Reading returns the rows by ascending id.
 */
#include "model/price/price.h"

#include "db/db.h"
#include "log/log.h"
#include "utils/error.h"

namespace movra::model::price {

const db::Table& Table() {
  static const db::Table table{"prices",
                               {{"id", "integer", true},
                                {"date", "datetime"},
                                {"commodity_type", "text"},
                                {"commodity_id", "text"},
                                {"commodity_name", "text"},
                                {"value", "real"}},
                               {}};
  return table;
}

void Migrate(db::Database& db) { db.Migrate(Table()); }

namespace {

// Leaves out the id, so the database assigns it and the ID of each given price is ignored. It
// opens no transaction of its own: the callers run it inside theirs, after their deletes.
void insertAll(db::Conn& conn, const std::vector<Price>& prices) {
  auto insert = conn.Prepare(
      "INSERT INTO prices (date, commodity_type, commodity_id, "
      "commodity_name, value) VALUES (?,?,?,?,?)");
  for (const auto& p : prices)
    insert.Bind(1, timetext::FormatStored(p.Date))
        .Bind(2, p.CommodityType)
        .Bind(3, p.CommodityID)
        .Bind(4, p.CommodityName)
        .Bind(5, p.Value)
        .Run();
}

}  // namespace

void UpsertBenchmark(db::Database& db, std::string_view type, const std::string& code,
                     const std::string& name, std::vector<Price> prices) {
  const std::string id = BenchmarkID(type, code);
  // The list was taken by value, so relabelling it here leaves the caller's prices as they were.
  for (auto& p : prices) {
    p.CommodityType = kBenchmarkType;
    p.CommodityID = id;
    p.CommodityName = name;
  }
  db.Transaction([&](db::Conn& conn) {
    conn.Exec("DELETE FROM prices WHERE commodity_type = ? and commodity_id = ?",
              {std::string(kBenchmarkType), id});
    // The name is part of this condition so that a commodity sharing the benchmark's type and
    // code, but not its name, keeps its prices.
    conn.Exec(
        "DELETE FROM prices WHERE commodity_type = ? and commodity_id = ? and commodity_name = ?",
        {std::string(type), code, name});
    insertAll(conn, prices);
  });
}

void UpsertAll(db::Database& db, const commodity::CommodityType& type,
               const std::string& commodityID, const std::vector<Price>& prices) {
  // The rows are stored with the type and id each price carries, not with the arguments. The two
  // must agree, or the next replacement would not find these rows to delete. An empty list just
  // clears the stored prices.
  db.Transaction([&](db::Conn& conn) {
    conn.Exec("DELETE FROM prices WHERE commodity_type = ? and commodity_id = ?",
              {type, commodityID});
    insertAll(conn, prices);
  });
}

std::vector<Price> All(db::Conn& conn) {
  std::vector<Price> out;
  conn.Query(
      "SELECT id, date, commodity_type, commodity_id, commodity_name, value FROM prices "
      "ORDER BY id",
      {}, [&](const db::Row& r) {
        Price p;
        p.ID = uint64_t(r.Int(0));
        p.Date = r.Timestamp(1);
        p.CommodityType = r.Text(2);
        p.CommodityID = r.Text(3);
        p.CommodityName = r.Text(4);
        p.Value = r.Double(5);
        out.push_back(std::move(p));
      });
  return out;
}

std::vector<Price> All(db::Database& db) {
  return db.With([&](db::Conn& conn) { return All(conn); });
}

}  // namespace movra::model::price
