#include "reports/harvest.h"

#include <algorithm>

#include "accounting/lots.h"
#include "log/log.h"
#include "service/postings.h"
#include "service/price.h"
#include "store/store.h"
#include "tax/tax.h"
#include "utils/calendar.h"

namespace movra::reports {

Harvestable computeHarvestable(store::Store& store, const std::string& account,
                               const std::vector<Posting>& postings, const Commodity& commodity,
                               const Time& now) {
  accounting::Lots<Posting> lots;
  for (const auto& p : postings) lots.AddByQuantity(p);

  Harvestable result;
  result.Account = account;
  result.TaxCategory = std::string(config::Name(commodity.Tax));
  Price current = service::GetUnitPrice(store, commodity.Name, now);
  result.CurrentUnitPrice = current.Value;
  result.CurrentUnitDate = current.Date;
  const bool equity = commodity.Tax == config::TaxCategory::Equity;
  const bool debt = commodity.Tax == config::TaxCategory::Debt;
  if (equity)
    result.GrandfatherUnitPrice =
        service::GetUnitPrice(store, commodity.Name, tax::EQUITY_GRANDFATHER_DATE).Value;

  // Beyond a million days (some 2,700 years) no lot can qualify; the bound
  // keeps an absurd setting from overflowing the day count.
  const int64_t days = std::min<int64_t>(commodity.Harvest, 1'000'000);
  tax::IndexLookup indices(store.db());
  const Time cutoff = now.AddDate(0, 0, -int(days));
  for (const auto& lot : lots.Open()) {
    result.TotalUnits += lot.Quantity;
    if (!(lot.Date < cutoff)) continue;
    HarvestBreakdown b;
    b.Units = lot.Quantity;
    b.PurchaseDate = lot.Date;
    b.PurchasePrice = lot.Amount;
    b.CurrentPrice = lot.Quantity * result.CurrentUnitPrice;
    b.PurchaseUnitPrice = lot.Amount / lot.Quantity;
    b.UnrealizedGain = b.CurrentPrice - lot.Amount;
    if (equity && lot.Date < tax::EQUITY_GRANDFATHER_DATE) {
      b.TaxableUnrealizedGain = b.CurrentPrice - lot.Quantity * result.GrandfatherUnitPrice;
    } else if (debt && lot.Date > tax::CII_START_DATE) {
      double nowIndex = indices.Of(utils::FY(now));
      double boughtIndex = indices.Of(utils::FY(lot.Date));
      b.TaxableUnrealizedGain = b.CurrentPrice - nowIndex * lot.Amount / boughtIndex;
    } else {
      b.TaxableUnrealizedGain = b.UnrealizedGain;
    }
    result.HarvestableUnits += b.Units;
    result.UnrealizedGain += b.UnrealizedGain;
    result.TaxableUnrealizedGain += b.TaxableUnrealizedGain;
    result.HarvestBreakdown.push_back(b);
  }
  return result;
}

Harvest GetHarvest(store::Store& store, const Time& now) {
  std::vector<Commodity> commodities;
  for (auto& c : model::commodity::All(store.config()))
    if (c.Harvest > 0) commodities.push_back(std::move(c));
  Harvest result;
  if (commodities.empty()) return result;

  std::map<std::string, std::vector<Posting>> byAccount;
  for (auto& p : service::Select(service::LoadPostingSnapshot(store)->postings,
                                 {.Prefixes = {"Assets:"}, .Commodities = &commodities}))
    byAccount[p.Account].push_back(std::move(p));
  for (const auto& [account, postings] : byAccount) {
    auto commodity = model::commodity::FindByName(store.config(), postings.front().Commodity);
    result.ByAccount.emplace(account,
                             computeHarvestable(store, account, postings, *commodity, now));
  }
  return result;
}

bool WriteJSON(json::Writer& w, const HarvestBreakdown& b) {
  return w.StartObject() && json::Key(w, "units") && w.Double(b.Units) &&
         json::Key(w, "purchase_date") && json::Time(w, b.PurchaseDate) &&
         json::Key(w, "purchase_price") && w.Double(b.PurchasePrice) &&
         json::Key(w, "current_price") && w.Double(b.CurrentPrice) &&
         json::Key(w, "purchase_unit_price") && w.Double(b.PurchaseUnitPrice) &&
         json::Key(w, "unrealized_gain") && w.Double(b.UnrealizedGain) &&
         json::Key(w, "taxable_unrealized_gain") && w.Double(b.TaxableUnrealizedGain) &&
         w.EndObject();
}

bool WriteJSON(json::Writer& w, const Harvestable& h) {
  bool ok = w.StartObject() && json::Key(w, "account") && json::String(w, h.Account) &&
            json::Key(w, "tax_category") && json::String(w, h.TaxCategory) &&
            json::Key(w, "total_units") && w.Double(h.TotalUnits) &&
            json::Key(w, "harvestable_units") && w.Double(h.HarvestableUnits) &&
            json::Key(w, "unrealized_gain") && w.Double(h.UnrealizedGain) &&
            json::Key(w, "taxable_unrealized_gain") && w.Double(h.TaxableUnrealizedGain) &&
            json::Key(w, "harvest_breakdown") && w.StartArray();
  if (!ok) return false;
  for (const auto& b : h.HarvestBreakdown)
    if (!WriteJSON(w, b)) return false;
  return w.EndArray() && json::Key(w, "current_unit_price") && w.Double(h.CurrentUnitPrice) &&
         json::Key(w, "grandfather_unit_price") && w.Double(h.GrandfatherUnitPrice) &&
         json::Key(w, "current_unit_date") && json::Time(w, h.CurrentUnitDate) && w.EndObject();
}

bool WriteJSON(json::Writer& w, const Harvest& harvest) {
  if (!(w.StartObject() && json::Key(w, "harvestables") && w.StartObject())) return false;
  for (const auto& [account, h] : harvest.ByAccount)
    if (!(json::Key(w, account) && WriteJSON(w, h))) return false;
  return w.EndObject() && w.EndObject();
}

}  // namespace movra::reports
