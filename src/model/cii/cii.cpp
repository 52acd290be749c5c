/*
 * Turns one index row into JSON and picks a year's index from rows already in memory, so a caller
 * can load the table once and look up several years.
 */
#include "model/cii/cii.h"

#include <optional>

#include "log/log.h"
#include "utils/calendar.h"
#include "utils/error.h"

namespace movra::model::cii {

bool WriteJSON(json::Writer& w, const CII& c) {
  return w.StartObject() && json::Key(w, "id") && w.Uint64(c.ID) &&
         json::Key(w, "financial_year") && json::String(w, c.FinancialYear) &&
         json::Key(w, "cost_inflation_index") && w.Uint64(c.CostInflationIndex) && w.EndObject();
}

uint64_t GetIndex(const std::vector<CII>& rows, const std::string& financialYear) {
  // Checked first because the fallback below starts from rows.front(), which an empty list does
  // not have.
  if (rows.empty()) throw movra::Error(ErrorCode::ExternalService, kMissingIndex);

  // movra writes 2008-9 where the service writes 2008-09: the year is
  // compared, not the text.
  std::optional<int> wanted = utils::FYStartYear(financialYear);
  for (const auto& row : rows) {
    // A label without a start year is matched by its exact text; compared as years, it would equal
    // every row whose label also has none.
    bool same = wanted ? utils::FYStartYear(row.FinancialYear) == wanted
                       : row.FinancialYear == financialYear;
    if (same) return row.CostInflationIndex;
  }

  log::Warn("Cost Inflation Index not found for " + financialYear +
            ". Falling back to latest available value");
  // The largest index, the first of equals.
  const CII* latest = &rows.front();
  for (const auto& row : rows)
    if (row.CostInflationIndex > latest->CostInflationIndex) latest = &row;
  return latest->CostInflationIndex;
}

}  // namespace movra::model::cii
