/*
 * Keeps the index rows in a database table and reads them back in id order. The lookup by database
 * loads every row and hands them to the overload that works on rows in memory, so both follow the
 * same matching and fallback.
 */
#include "model/cii/cii.h"

#include <optional>

#include "db/db.h"
#include "log/log.h"
#include "model/directory.h"
#include "utils/calendar.h"
#include "utils/error.h"

namespace movra::model::cii {

const db::Table& Table() {
  static const db::Table table{
      "ciis",
      {{"id", "integer", true}, {"financial_year", "text"}, {"cost_inflation_index", "integer"}},
      {}};
  return table;
}

void Migrate(db::Database& db) { db.Migrate(Table()); }

void UpsertAll(db::Database& db, const std::vector<CII>& ciis) {
  db.Transaction([&](db::Conn& conn) {
    conn.Exec("DELETE FROM ciis");
    // The insert names no id, so c.ID is not stored.
    for (const auto& c : ciis)
      conn.Exec("INSERT INTO ciis (financial_year, cost_inflation_index) VALUES (?,?)",
                {c.FinancialYear, int64_t(c.CostInflationIndex)});
  });
}

std::vector<CII> All(db::Database& db) {
  std::vector<CII> out;
  // Count gives 0 for a missing table too, so the SELECT below never names one that does not
  // exist.
  if (directory::Count(db, Table()) == 0) return out;
  db.With([&](db::Conn& conn) {
    conn.Query("SELECT id, financial_year, cost_inflation_index FROM ciis ORDER BY id", {},
               [&](const db::Row& r) {
                 out.push_back({uint64_t(r.Int(0)), r.Text(1), uint64_t(r.Int(2))});
               });
  });
  return out;
}

uint64_t GetIndex(db::Database& db, const std::string& financialYear) {
  return GetIndex(All(db), financialYear);
}

}  // namespace movra::model::cii
