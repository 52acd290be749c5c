// CII: the cost inflation index of one financial year, table `ciis`,
// replaced as a whole by the index sync and read by the tax rules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/value.h"
#include "json/json.h"

namespace movra::model::cii {

struct CII {
  uint64_t ID = 0;
  std::string FinancialYear;  // as the service writes it, e.g. 2023-24
  uint64_t CostInflationIndex = 0;
};

bool WriteJSON(json::Writer& w, const CII& c);

const db::Table& Table();
void Migrate(db::Database& db);

// Replaces the whole table with the list, in one transaction.
void UpsertAll(db::Database& db, const std::vector<CII>& ciis);

// Every row by id; none before the table exists.
std::vector<CII> All(db::Database& db);

// The index of a financial year (the FY key, e.g. 2023-24). A year not in the
// table logs a warning and falls back to the largest index; an empty or
// missing table is fatal.
uint64_t GetIndex(db::Database& db, const std::string& financialYear);

}  // namespace movra::model::cii

namespace movra {
using model::cii::CII;
}
