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

// Why a lookup fails when the index was never fetched (or came empty).
inline constexpr const char* kMissingIndex =
    "The cost inflation index is missing: it has not been fetched yet, and the capital gains of "
    "debt held over three years are indexed with it. Run `movra update` (without flags; "
    "`movra update -j` syncs only the journal) or press Update Prices, either of which fetches "
    "it, then reload.";

// The index of a financial year, found by the year itself however the label
// writes its end (2008-9 or 2008-09). A year not in the table logs a warning
// and falls back to the largest index; an empty or missing table is an error
// with kMissingIndex.
uint64_t GetIndex(db::Database& db, const std::string& financialYear);
// The same among rows read before (by id).
uint64_t GetIndex(const std::vector<CII>& rows, const std::string& financialYear);

}  // namespace movra::model::cii

namespace movra {
using model::cii::CII;
}
