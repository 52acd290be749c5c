#include "model/cii/cii.h"

#include <optional>

#include "db/db.h"
#include "log/log.h"
#include "model/directory.h"
#include "model/notfound.h"

namespace movra::model::cii {

bool WriteJSON(json::Writer& w, const CII& c) {
  return w.StartObject() && json::Key(w, "id") && w.Uint64(c.ID) &&
         json::Key(w, "financial_year") && json::String(w, c.FinancialYear) &&
         json::Key(w, "cost_inflation_index") && w.Uint64(c.CostInflationIndex) && w.EndObject();
}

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
    for (const auto& c : ciis)
      conn.Exec("INSERT INTO ciis (financial_year, cost_inflation_index) VALUES (?,?)",
                {c.FinancialYear, int64_t(c.CostInflationIndex)});
  });
}

std::vector<CII> All(db::Database& db) {
  std::vector<CII> out;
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
  auto first = [&](const std::string& sql, const db::Params& params) {
    std::optional<uint64_t> found;
    db.With([&](db::Conn& conn) {
      conn.Query(sql, params, [&](const db::Row& r) { found = uint64_t(r.Int(0)); });
    });
    return found;
  };
  auto found =
      first("SELECT cost_inflation_index FROM ciis WHERE financial_year = ? ORDER BY id LIMIT 1",
            {financialYear});
  if (found) return *found;

  log::Warn("Cost Inflation Index not found for " + financialYear +
            ". Falling back to latest available value");
  const std::string fallback =
      "SELECT cost_inflation_index FROM ciis ORDER BY cost_inflation_index desc, id LIMIT 1";
  found = first(fallback, {});
  if (!found) RecordNotFound(fallback);
  return *found;
}

}  // namespace movra::model::cii
