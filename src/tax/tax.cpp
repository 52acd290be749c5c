/*
 * Computes the flat-rate tax of one matched purchase and sale: the category and the holding period
 * choose the cost basis and the rate, and one of the two tax fields is filled. The shorter
 * Calculate builds an IndexLookup for a single call and passes it on; callers with many lots share
 * one instead.
 */
#include "tax/tax.h"

#include "model/cii/cii.h"
#include "service/price.h"
#include "utils/calendar.h"

namespace movra::tax {

double IndexLookup::Of(const std::string& financialYear) {
  auto it = known_.find(financialYear);
  if (it == known_.end())
    it = known_.emplace(financialYear, double(model::cii::GetIndex(rows_, financialYear))).first;
  return it->second;
}

Calculation Calculate(const snapshot::Snapshot& snapshot, const Time& purchaseDate,
                      const Time& sellDate, double quantity, double purchasePrice, double sellPrice,
                      const Commodity& commodity) {
  IndexLookup indices(snapshot.ciis);
  return Calculate(snapshot, indices, purchaseDate, sellDate, quantity, purchasePrice, sellPrice,
                   commodity);
}

Calculation Calculate(const snapshot::Snapshot& snapshot, IndexLookup& indices,
                      const Time& purchaseDate, const Time& sellDate, double quantity,
                      double purchasePrice, double sellPrice, const Commodity& commodity) {
  const Time::Duration held = sellDate - purchaseDate;
  const bool equity = commodity.Tax == config::TaxCategory::Equity;
  const bool debt = commodity.Tax == config::TaxCategory::Debt;

  Calculation out;
  out.Gain = sellPrice * quantity - purchasePrice * quantity;
  // Only Gain is set here; the taxable gain stays 0.
  if (equity && sellDate < EQUITY_GRANDFATHER_DATE) return out;
  if (!equity && !debt) {
    out.TaxableGain = out.Gain;
    return out;
  }

  double cost = purchasePrice;
  // The price of that day replaces the purchase price whichever is higher: bought at 100, priced
  // at 150 and sold at 180, a unit has a taxable gain of 30.
  if (equity && purchaseDate < EQUITY_GRANDFATHER_DATE)
    cost = service::GetUnitPrice(*snapshot.prices, commodity.Name, EQUITY_GRANDFATHER_DATE).Value;
  // Held exactly 1095 days is not enough. With indices of 200 at purchase and 300 at sale, a cost
  // of 10 becomes 15.
  if (debt && purchaseDate > CII_START_DATE && held > THREE_YEAR) {
    double sold = indices.Of(utils::FY(sellDate));
    double bought = indices.Of(utils::FY(purchaseDate));
    cost = cost * sold / bought;
  }
  out.TaxableGain = sellPrice * quantity - cost * quantity;

  if (equity) {
    if (held > ONE_YEAR)
      out.LongTermTax = 0.10 * out.TaxableGain;
    else
      out.ShortTermTax = 0.15 * out.TaxableGain;
  } else if (held > THREE_YEAR) {
    out.LongTermTax = 0.20 * out.TaxableGain;
  } else {
    out.ShortTermTax = 0.30 * out.TaxableGain;
  }
  return out;
}

}  // namespace movra::tax
