/*
 * Taxes fund sales by pairing each sale with the purchase lots it uses up and summing the pairs
 * per account and financial year. GetCapitalGains collects the qualifying postings by account and
 * runs them through pairSales under one of two rule sets, chosen by the configuration. Under the
 * statute rules it then regroups the pairs of all accounts by year and rule, and hands those sums
 * to tax::TaxYears. The writers emit the rule table and the yearly tax only in that case.
 */
#include "reports/capital_gains.h"

#include "accounting/lots.h"
#include "service/postings.h"
#include "tax/statute.h"
#include "tax/tax.h"
#include "utils/calendar.h"

namespace movra::reports {
namespace {

// A fund without a tax category drops out here, so its sales don't appear in the report at all.
bool qualifies(const Commodity& c) {
  return c.Type == config::CommodityType::MutualFund && c.Tax != config::TaxCategory::None;
}

// The pairing and the yearly sums of both rule sets; `calculate` taxes one
// pair.
template <class Calculate>
CapitalGain pairSales(const std::string& account, const std::vector<Posting>& postings,
                      const Commodity& commodity, Calculate calculate) {
  CapitalGain result{account, std::string(config::Name(commodity.Tax)), {}};
  // Filled as the list is walked, so a sale can only meet purchases that come before it.
  accounting::Lots<Posting> lots;
  for (const auto& posting : postings) {
    if (posting.Quantity > 0) {
      lots.AddByQuantity(posting);
      continue;
    }
    std::vector<PostingPair> pairs;
    double cost = 0, gain = 0, taxable = 0, shortTerm = 0, longTerm = 0;
    // Runs once for each part of the sale met by one lot. A sale of quantity -15 and amount -1800
    // has a unit price of 120, the two signs cancelling. If it takes 10 units from a lot bought at
    // 100 and 5 from one bought at 110, it yields purchase amounts of 1000 and 550, sale amounts
    // of -1200 and -600, and a cost of 1550.
    lots.AddByQuantity(posting, [&](const Posting& lot, double units) {
      double purchaseUnit = lot.Amount / lot.Quantity;
      double sellUnit = posting.Amount / posting.Quantity;
      PostingPair pair;
      pair.Purchase = lot;
      pair.Sell = posting;
      calculate(pair, lot.Date, posting.Date, units, purchaseUnit, sellUnit);
      // Both copies start as whole postings and are cut down to the matched units, so a lot spread
      // over several sales isn't shown in full in each pair.
      pair.Purchase.Quantity = units;
      pair.Purchase.Amount = purchaseUnit * units;
      pair.Sell.Quantity = -units;
      pair.Sell.Amount = sellUnit * -units;
      cost += units * purchaseUnit;
      gain += pair.Gain;
      taxable += pair.TaxableGain;
      shortTerm += pair.ShortTermTax;
      longTerm += pair.LongTermTax;
      pairs.push_back(std::move(pair));
    });

    // The sale's date picks the year, whatever the year of purchase. Units and SellPrice come from
    // the sale as a whole with the sign turned, while gain, tax and cost are sums over its pairs:
    // the sale of 15 units above adds 1800 to SellPrice and 1550 to PurchasePrice.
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

// Copies only what both rule sets produce. Rule and Rate stay untouched, and an unset Rule is what
// later keeps both out of the JSON.
void setTax(PostingPair& pair, const tax::Calculation& c) {
  pair.Gain = c.Gain;
  pair.TaxableGain = c.TaxableGain;
  pair.ShortTermTax = c.ShortTermTax;
  pair.LongTermTax = c.LongTermTax;
}

// The rule table marks an unbounded end with a fixed date; a bound equal to it is written as null,
// not as a real date.
bool optionalTime(json::Writer& w, const Time& t, const Time& open) {
  return t == open ? w.Null() : json::Time(w, t);
}

}  // namespace

CapitalGain ComputeCapitalGains(const snapshot::Snapshot& snapshot, const std::string& account,
                                const std::vector<Posting>& postings, const Commodity& commodity) {
  return pairSales(account, postings, commodity,
                   [&](PostingPair& pair, const Time& bought, const Time& sold, double units,
                       double purchaseUnit, double sellUnit) {
                     setTax(pair, tax::Calculate(snapshot, bought, sold, units, purchaseUnit,
                                                 sellUnit, commodity));
                   });
}

CapitalGain ComputeStatuteCapitalGains(const snapshot::Snapshot& snapshot,
                                       const std::string& account,
                                       const std::vector<Posting>& postings,
                                       const Commodity& commodity, double slabRate) {
  tax::IndexLookup indices(snapshot.ciis);
  return pairSales(account, postings, commodity,
                   [&](PostingPair& pair, const Time& bought, const Time& sold, double units,
                       double purchaseUnit, double sellUnit) {
                     tax::StatuteCalculation c =
                         tax::CalculateStatute(snapshot, indices, bought, sold, units, purchaseUnit,
                                               sellUnit, commodity, slabRate);
                     setTax(pair, c.Tax);
                     // A pair that no rule covers gets an empty Rule, which differs from an unset
                     // one: the JSON still has the rule and rate keys, but GetCapitalGains leaves
                     // the pair out of the yearly sums.
                     pair.Rule = c.Row ? std::string(c.Row->ID) : std::string();
                     pair.Rate = c.Rate;
                   });
}

// Groups the asset postings of the commodities that keep accepts by account. Returns nullopt when
// no configured commodity is accepted, and an empty map when some are but none has a posting.
std::optional<std::map<std::string, HeldAccount>> HeldByAccount(
    const snapshot::Snapshot& snapshot, const std::function<bool(const Commodity&)>& keep) {
  std::vector<Commodity> commodities;
  for (auto& c : model::commodity::All(snapshot.config))
    if (keep(c)) commodities.push_back(std::move(c));
  if (commodities.empty()) return std::nullopt;
  std::map<std::string, HeldAccount> byAccount;
  for (auto& p : service::Select(snapshot.postings->postings,
                                 {.Prefixes = {"Assets:"}, .Commodities = &commodities})) {
    HeldAccount& held = byAccount[p.Account];
    // The first posting decides the commodity for the whole account. Its name has to be read
    // before the posting is moved away below, and the lookup relies on the filter having been
    // drawn from the same configuration.
    if (held.Postings.empty())
      held.Held = *model::commodity::FindByName(snapshot.config, p.Commodity);
    held.Postings.push_back(std::move(p));
  }
  return byAccount;
}

CapitalGains GetCapitalGains(const snapshot::Snapshot& snapshot, const Time&) {
  CapitalGains result;
  // Set before the early return, so that a report without a qualifying commodity still carries the
  // rule table and slab rate.
  result.Statute = snapshot.config.StatuteTax();
  result.SlabRate = snapshot.config.SlabRate();
  auto held = HeldByAccount(snapshot, qualifies);
  if (!held) return result;
  for (const auto& [account, h] : *held) {
    // The binding goes by position, so it relies on HeldAccount declaring the commodity before the
    // postings.
    const auto& [commodity, postings] = h;
    result.ByAccount.emplace(
        account, result.Statute ? ComputeStatuteCapitalGains(snapshot, account, postings, commodity,
                                                             result.SlabRate)
                                : ComputeCapitalGains(snapshot, account, postings, commodity));
  }
  if (!result.Statute) return result;
  // Keyed by year label, then rule ID, across all accounts: under one rule in one year, a gain of
  // 500 in one account and a loss of 200 in another reach TaxYears as a single gain of 300.
  std::map<std::string, std::map<std::string, tax::RowSums>> sums;
  for (const auto& [account, gain] : result.ByAccount)
    for (const auto& [label, year] : gain.FY)
      for (const auto& pair : year.PostingPairs) {
        if (!pair.Rule || pair.Rule->empty()) continue;
        tax::RowSums& row = sums[label][*pair.Rule];
        row.Gain += pair.Gain;
        row.TaxableGain += pair.TaxableGain;
      }
  result.Years = tax::TaxYears(sums, result.SlabRate);
  return result;
}

// Each call runs only if the one before succeeded, so the chain stops at the first failure and its
// order is the order of the keys. Without a Rule the bracketed part counts as success and adds
// nothing.
bool WriteJSON(json::Writer& w, const PostingPair& pair) {
  return w.StartObject() && json::Key(w, "purchase") &&
         model::posting::WriteJSON(w, pair.Purchase) && json::Key(w, "sell") &&
         model::posting::WriteJSON(w, pair.Sell) && json::Key(w, "gain") && w.Double(pair.Gain) &&
         json::Key(w, "taxable_gain") && w.Double(pair.TaxableGain) &&
         json::Key(w, "short_term_tax") && w.Double(pair.ShortTermTax) &&
         json::Key(w, "long_term_tax") && w.Double(pair.LongTermTax) &&
         (!pair.Rule || (json::Key(w, "rule") && json::String(w, *pair.Rule) &&
                         json::Key(w, "rate") && w.Double(pair.Rate))) &&
         w.EndObject();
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
  // A year without pairs gets null, not an empty array.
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

bool WriteRulesJSON(json::Writer& w, double slabRate) {
  static const Time open = Time::Date(1900, 1, 1), end = Time::Date(9999, 12, 31);
  if (!(w.StartObject() && json::Key(w, "name") && json::String(w, "statute") &&
        json::Key(w, "slab_rate") && w.Double(slabRate) && json::Key(w, "carry_years") &&
        w.Int(tax::kCarryYears) && json::Key(w, "rows") && w.StartArray()))
    return false;
  for (const tax::Rule& r : tax::Rules()) {
    // A slab row holds a marker in Rate, not a usable number. The configured slab rate is written
    // in its place and the slab flag says so: with a slab rate of 30, the row has rate 30 and slab
    // true.
    bool slab = r.Rate == tax::kSlab;
    if (!(w.StartObject() && json::Key(w, "id") && json::String(w, r.ID) &&
          json::Key(w, "category") && json::String(w, config::Name(r.Category)) &&
          json::Key(w, "sold_from") && optionalTime(w, r.SoldFrom, open) &&
          json::Key(w, "sold_before") && optionalTime(w, r.SoldBefore, end) &&
          json::Key(w, "acquired_from") && optionalTime(w, r.AcquiredFrom, open) &&
          json::Key(w, "acquired_before") && optionalTime(w, r.AcquiredBefore, end) &&
          json::Key(w, "term") && json::String(w, tax::TermName(r.Kind)) &&
          json::Key(w, "months") && w.Int(r.Months) && json::Key(w, "rate") &&
          w.Double(slab ? slabRate : r.Rate) && json::Key(w, "slab") && w.Bool(slab) &&
          json::Key(w, "indexed") && w.Bool(r.Indexed) && json::Key(w, "grandfathered") &&
          w.Bool(r.Grandfathered) && json::Key(w, "exemption") && w.Bool(r.Exemption) &&
          json::Key(w, "exempt") && w.Bool(r.Exempt) && json::Key(w, "section") &&
          json::String(w, r.Section) && json::Key(w, "finance_act") &&
          json::String(w, r.FinanceAct) && json::Key(w, "note") && json::String(w, r.Note) &&
          w.EndObject()))
      return false;
  }
  if (!(w.EndArray() && json::Key(w, "exemptions") && w.StartArray())) return false;
  // FromFY is a starting year; its 1 April is passed through FY to get the same kind of label that
  // the yearly results are keyed by.
  for (const auto& e : tax::ExemptionRows())
    if (!(w.StartObject() && json::Key(w, "from") &&
          json::String(w, utils::FY(Time::Date(e.FromFY, 4, 1))) && json::Key(w, "amount") &&
          w.Double(e.Amount) && json::Key(w, "source") && json::String(w, e.Source) &&
          w.EndObject()))
      return false;
  return w.EndArray() && w.EndObject();
}

bool WriteJSON(json::Writer& w, const tax::YearTax& year) {
  if (!(w.StartObject() && json::Key(w, "categories") && w.StartArray())) return false;
  for (const auto& c : year.Categories)
    if (!(w.StartObject() && json::Key(w, "rule") && json::String(w, c.Rule) &&
          json::Key(w, "term") && json::String(w, tax::TermName(c.Kind)) && json::Key(w, "rate") &&
          w.Double(c.Rate) && json::Key(w, "gain") && w.Double(c.Gain) &&
          json::Key(w, "taxable_gain") && w.Double(c.TaxableGain) && json::Key(w, "set_off") &&
          w.Double(c.SetOff) && json::Key(w, "brought_forward") && w.Double(c.BroughtForward) &&
          json::Key(w, "exemption") && w.Double(c.Exemption) && json::Key(w, "taxed") &&
          w.Double(c.Taxed) && json::Key(w, "tax") && w.Double(c.Tax) && w.EndObject()))
      return false;
  if (!(w.EndArray() && json::Key(w, "exemption_limit") && w.Double(year.ExemptionLimit) &&
        json::Key(w, "exemption_used") && w.Double(year.ExemptionUsed) &&
        json::Key(w, "short_term_loss") && w.Double(year.ShortTermLoss) &&
        json::Key(w, "long_term_loss") && w.Double(year.LongTermLoss) &&
        json::Key(w, "short_term_tax") && w.Double(year.ShortTermTax) &&
        json::Key(w, "long_term_tax") && w.Double(year.LongTermTax) &&
        json::Key(w, "carried_forward") && w.StartArray()))
    return false;
  for (const auto& l : year.CarriedForward)
    if (!(w.StartObject() && json::Key(w, "fy") && json::String(w, l.FY) && json::Key(w, "term") &&
          json::String(w, tax::TermName(l.Kind)) && json::Key(w, "amount") && w.Double(l.Amount) &&
          json::Key(w, "until") && json::String(w, l.Until) && w.EndObject()))
      return false;
  return w.EndArray() && w.EndObject();
}

bool WriteJSON(json::Writer& w, const CapitalGains& gains) {
  if (!(w.StartObject() && json::Key(w, "capital_gains") && w.StartObject())) return false;
  for (const auto& [account, gain] : gains.ByAccount)
    if (!(json::Key(w, account) && WriteJSON(w, gain))) return false;
  if (!w.EndObject()) return false;
  // Without the statute rules both keys are left out altogether, not written as null or empty.
  if (gains.Statute) {
    if (!(json::Key(w, "rules") && WriteRulesJSON(w, gains.SlabRate) && json::Key(w, "years") &&
          w.StartObject()))
      return false;
    for (const auto& [label, year] : gains.Years)
      if (!(json::Key(w, label) && WriteJSON(w, year))) return false;
    if (!w.EndObject()) return false;
  }
  return w.EndObject();
}

}  // namespace movra::reports
