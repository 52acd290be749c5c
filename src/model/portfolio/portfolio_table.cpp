/*
 * Stores fund holdings and reads them back. UpsertAll swaps the rows of one type and parent id,
 * and the readers of whole holdings rebuild structs through kSelect and fromRow, which have to
 * agree on column order. All checks for the table first, while the other readers go straight to
 * their query and need Migrate to have run.
 */
#include "model/portfolio/portfolio.h"

#include "db/db.h"
#include "log/log.h"
#include "model/directory.h"
#include "utils/error.h"

namespace movra::model::portfolio {

const db::Table& Table() {
  static const db::Table table{"portfolios",
                               {{"id", "integer", true},
                                {"commodity_type", "text"},
                                {"parent_commodity_id", "text"},
                                {"security_id", "text"},
                                {"security_name", "text"},
                                {"security_type", "text"},
                                {"security_rating", "text"},
                                {"security_industry", "text"},
                                {"percentage", "real"}},
                               {}};
  return table;
}

void Migrate(db::Database& db) { db.Migrate(Table()); }

void UpsertAll(db::Database& db, const commodity::CommodityType& commodityType,
               const std::string& parentCommodityID, const std::vector<Portfolio>& portfolios) {
  db.Transaction([&](db::Conn& conn) {
    // Clears the old holdings first; with an empty list nothing follows, so the fund ends up with
    // none.
    conn.Exec("DELETE FROM portfolios WHERE commodity_type = ? and parent_commodity_id = ?",
              {commodityType, parentCommodityID});
    auto insert = conn.Prepare(
        "INSERT INTO portfolios (commodity_type, parent_commodity_id, "
        "security_id, security_name, security_type, security_rating, "
        "security_industry, percentage) VALUES (?,?,?,?,?,?,?,?)");
    // Stores the type and parent id held by each element, not the arguments used in the delete.
    // The two must match, or a later call with the same arguments would miss these rows and leave
    // them behind.
    for (const auto& p : portfolios)
      insert.Bind(1, p.CommodityType)
          .Bind(2, p.ParentCommodityID)
          .Bind(3, p.SecurityID)
          .Bind(4, p.SecurityName)
          .Bind(5, p.SecurityType)
          .Bind(6, p.SecurityRating)
          .Bind(7, p.SecurityIndustry)
          .Bind(8, p.Percentage)
          .Run();
  });
}

namespace {

constexpr const char* kSelect =
    "SELECT id, commodity_type, parent_commodity_id, security_id, security_name, "
    "security_type, security_rating, security_industry, percentage FROM portfolios";

// Index 0 is the id and index 8 the percentage, as listed in kSelect; a column inserted there
// shifts the ones after it.
Portfolio fromRow(const db::Row& r) {
  return Portfolio{uint64_t(r.Int(0)), r.Text(1), r.Text(2), r.Text(3),  r.Text(4),
                   r.Text(5),          r.Text(6), r.Text(7), r.Double(8)};
}

}  // namespace

std::vector<Portfolio> GetPortfolios(db::Database& db, const std::string& parentCommodityID) {
  std::vector<Portfolio> out;
  db.With([&](db::Conn& conn) {
    // Filters on the parent id alone, so holdings of different commodity types under one id come
    // back together.
    conn.Query(std::string(kSelect) + " WHERE parent_commodity_id = ? ORDER BY id",
               {parentCommodityID}, [&](const db::Row& r) { out.push_back(fromRow(r)); });
  });
  return out;
}

std::vector<Portfolio> All(db::Database& db) {
  std::vector<Portfolio> out;
  // A select on a missing table would be an error; this makes it an empty list.
  if (!directory::Exists(db, Table())) return out;
  db.With([&](db::Conn& conn) {
    conn.Query(std::string(kSelect) + " ORDER BY id", {},
               [&](const db::Row& r) { out.push_back(fromRow(r)); });
  });
  return out;
}

std::vector<std::string> GetAllParentCommodityIDs(db::Database& db) {
  std::vector<std::string> out;
  db.With([&](db::Conn& conn) {
    conn.Query("SELECT DISTINCT parent_commodity_id FROM portfolios", {},
               [&](const db::Row& r) { out.push_back(r.Text(0)); });
  });
  return out;
}

}  // namespace movra::model::portfolio
