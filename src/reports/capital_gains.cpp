#include "reports/capital_gains.h"

#include "accounting/lots.h"
#include "service/postings.h"
#include "store/store.h"
#include "tax/tax.h"
#include "utils/calendar.h"

namespace movra::reports {
namespace {

bool qualifies(const Commodity& c) {
  return c.Type == config::CommodityType::MutualFund && c.Tax != config::TaxCategory::None;
}

}  // namespace

CapitalGain computeCapitalGains(store::Store& store, const std::string& account,
                                const std::vector<Posting>& postings, const Commodity& commodity) {
  CapitalGain result{account, std::string(config::Name(commodity.Tax)), {}};
  accounting::Lots<Posting> lots;
  tax::IndexLookup indices(store.db());
  for (const auto& posting : postings) {
    if (posting.Quantity > 0) {
      lots.AddByQuantity(posting);
      continue;
    }
    std::vector<PostingPair> pairs;
    double cost = 0, gain = 0, taxable = 0, shortTerm = 0, longTerm = 0;
    lots.AddByQuantity(posting, [&](const Posting& lot, double units) {
      double purchaseUnit = lot.Amount / lot.Quantity;
      double sellUnit = posting.Amount / posting.Quantity;
      tax::Calculation c =
          tax::Calculate(store, lot.Date, posting.Date, units, purchaseUnit, sellUnit, commodity);
      PostingPair pair{lot, posting, c.Gain, c.TaxableGain, c.ShortTermTax, c.LongTermTax};
      pair.Purchase.Quantity = units;
      pair.Purchase.Amount = purchaseUnit * units;
      pair.Sell.Quantity = -units;
      pair.Sell.Amount = sellUnit * -units;
      pairs.push_back(std::move(pair));
      cost += units * purchaseUnit;
      gain += c.Gain;
      taxable += c.TaxableGain;
      shortTerm += c.ShortTermTax;
      longTerm += c.LongTermTax;
    });

    FYCapitalGain& year = result.FY[utils::FY(posting.Date)];
    year.Gain += gain;
    year.TaxableGain += taxable;
    year.ShortTermTax += shortTerm;
    year.LongTermTax += longTerm;
    year.Units += -posting.Quantity;
    year.PurchasePrice += cost;
    year.SellPrice += -posting.Amount;
    for (auto& pair : pairs) year.PostingPairs.push_back(std::move(pair));
  }
  return result;
}

CapitalGains GetCapitalGains(store::Store& store, const Time&) {
  std::vector<Commodity> commodities;
  for (auto& c : model::commodity::All(store.config()))
    if (qualifies(c)) commodities.push_back(std::move(c));
  CapitalGains result;
  if (commodities.empty()) return result;

  std::map<std::string, std::vector<Posting>> byAccount;
  for (auto& p : service::Select(service::LoadPostingSnapshot(store)->postings,
                                 {.Prefixes = {"Assets:"}, .Commodities = &commodities}))
    byAccount[p.Account].push_back(std::move(p));
  for (const auto& [account, postings] : byAccount) {
    auto commodity = model::commodity::FindByName(store.config(), postings.front().Commodity);
    result.ByAccount.emplace(account, computeCapitalGains(store, account, postings, *commodity));
  }
  return result;
}

bool WriteJSON(json::Writer& w, const PostingPair& pair) {
  return w.StartObject() && json::Key(w, "purchase") &&
         model::posting::WriteJSON(w, pair.Purchase) && json::Key(w, "sell") &&
         model::posting::WriteJSON(w, pair.Sell) && json::Key(w, "gain") && w.Double(pair.Gain) &&
         json::Key(w, "taxable_gain") && w.Double(pair.TaxableGain) &&
         json::Key(w, "short_term_tax") && w.Double(pair.ShortTermTax) &&
         json::Key(w, "long_term_tax") && w.Double(pair.LongTermTax) && w.EndObject();
}

bool WriteJSON(json::Writer& w, const FYCapitalGain& gain) {
  bool ok = w.StartObject() && json::Key(w, "gain") && w.Double(gain.Gain) &&
            json::Key(w, "taxable_gain") && w.Double(gain.TaxableGain) &&
            json::Key(w, "short_term_tax") && w.Double(gain.ShortTermTax) &&
            json::Key(w, "long_term_tax") && w.Double(gain.LongTermTax) && json::Key(w, "units") &&
            w.Double(gain.Units) && json::Key(w, "purchase_price") &&
            w.Double(gain.PurchasePrice) && json::Key(w, "sell_price") &&
            w.Double(gain.SellPrice) && json::Key(w, "posting_pairs");
  if (!ok) return false;
  if (gain.PostingPairs.empty()) return w.Null() && w.EndObject();
  if (!w.StartArray()) return false;
  for (const auto& pair : gain.PostingPairs)
    if (!WriteJSON(w, pair)) return false;
  return w.EndArray() && w.EndObject();
}

bool WriteJSON(json::Writer& w, const CapitalGain& gain) {
  if (!(w.StartObject() && json::Key(w, "account") && json::String(w, gain.Account) &&
        json::Key(w, "tax_category") && json::String(w, gain.TaxCategory) && json::Key(w, "fy") &&
        w.StartObject()))
    return false;
  for (const auto& [label, year] : gain.FY)
    if (!(json::Key(w, label) && WriteJSON(w, year))) return false;
  return w.EndObject() && w.EndObject();
}

bool WriteJSON(json::Writer& w, const CapitalGains& gains) {
  if (!(w.StartObject() && json::Key(w, "capital_gains") && w.StartObject())) return false;
  for (const auto& [account, gain] : gains.ByAccount)
    if (!(json::Key(w, account) && WriteJSON(w, gain))) return false;
  return w.EndObject() && w.EndObject();
}

}  // namespace movra::reports
