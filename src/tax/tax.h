// Capital-gains tax on one sale matched with one purchase lot, under the
// Indian rules for equity and debt funds as movra applies them: a holding
// period that separates short from long term, flat rates, equity gains
// grandfathered at their price of 1 February 2018, and long-term debt costs
// indexed by the cost inflation index.
#pragma once

#include <chrono>
#include <map>
#include <string>

#include "model/cii/cii.h"
#include "model/commodity/commodity.h"
#include "snapshot/snapshot.h"
#include "utils/time.h"

namespace movra::tax {

// Holding periods are exact durations, not calendar years.
inline constexpr Time::Duration ONE_YEAR = std::chrono::hours(365 * 24);
inline constexpr Time::Duration THREE_YEAR = 3 * ONE_YEAR;

// Equity sold before this day is not taxed; equity bought before it is taxed
// from its price on that day.
inline const Time EQUITY_GRANDFATHER_DATE = Time::Date(2018, 2, 1);
// Debt bought after this day gets cost-inflation indexing.
inline const Time CII_START_DATE = Time::Date(2001, 3, 31);

// In the default currency. The taxes take the sign of the taxable gain.
struct Calculation {
  double Gain = 0;
  double TaxableGain = 0;
  double ShortTermTax = 0;
  double LongTermTax = 0;
};

// The cost inflation index by financial year (the FY label, e.g. 2023-24),
// each year looked up once for the life of the value: a report that taxes
// many lots looks up, and warns of a missing year, once per year instead of
// once per lot. A missing year falls back to the latest index; no index at
// all is fatal. The rows must outlive the lookup.
class IndexLookup {
 public:
  explicit IndexLookup(const std::vector<model::cii::CII>& rows) : rows_(rows) {}
  double Of(const std::string& financialYear);

 private:
  const std::vector<model::cii::CII>& rows_;
  std::map<std::string, double> known_;
};

// The tax on `quantity` units bought at `purchasePrice` and sold at
// `sellPrice` (unit prices). Only the commodity's Name and TaxCategory are
// read; any category but "equity" and "debt" is untaxed. The grandfathered
// price comes from the snapshot's price cache, the indices from its index
// table.
Calculation Calculate(const snapshot::Snapshot& snapshot, const Time& purchaseDate,
                      const Time& sellDate, double quantity, double purchasePrice, double sellPrice,
                      const Commodity& commodity);
// The same with the indices of a lookup shared across calls.
Calculation Calculate(const snapshot::Snapshot& snapshot, IndexLookup& indices,
                      const Time& purchaseDate, const Time& sellDate, double quantity,
                      double purchasePrice, double sellPrice, const Commodity& commodity);

}  // namespace movra::tax
