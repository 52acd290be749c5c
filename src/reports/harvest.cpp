/*
 * Replays an account's postings into the lots still open, decides which of them can be harvested,
 * and totals their gain and taxable gain. Two rule sets share that path: without the statute a lot
 * qualifies by the commodity's harvest period in days, with it by the term of the tax rule for a
 * sale today. Under the statute GetHarvest first works out the year's room, then collects the open
 * lots while it computes the accounts, and last plans sales from those lots. planSales reads
 * plan.Room, so planRoom has to run before it.
 */
#include "reports/harvest.h"

#include <algorithm>
#include <cmath>

#include "accounting/lots.h"
#include "log/log.h"
#include "reports/capital_gains.h"
#include "service/postings.h"
#include "service/price.h"
#include "tax/statute.h"
#include "tax/tax.h"
#include "utils/calendar.h"

namespace movra::reports {

namespace {

// Both rule sets; a slab rate selects the statute.
Harvestable harvestable(const snapshot::Snapshot& snapshot, const std::string& account,
                        const std::vector<Posting>& postings, const Commodity& commodity,
                        const Time& now, std::optional<double> slab,
                        std::vector<Posting>* open = nullptr) {
  accounting::Lots<Posting> lots;
  for (const auto& p : postings) lots.AddByQuantity(p);

  Harvestable result;
  result.Account = account;
  result.TaxCategory = std::string(config::Name(commodity.Tax));
  Price current = service::GetUnitPrice(*snapshot.prices, commodity.Name, now);
  result.CurrentUnitPrice = current.Value;
  result.CurrentUnitDate = current.Date;
  const bool equity = commodity.Tax == config::TaxCategory::Equity;
  const bool debt = commodity.Tax == config::TaxCategory::Debt;
  // The statute values grandfathered units on 31 January 2018.
  if (equity)
    result.GrandfatherUnitPrice =
        service::GetUnitPrice(*snapshot.prices, commodity.Name,
                              slab ? tax::FMV_DATE : tax::EQUITY_GRANDFATHER_DATE)
            .Value;

  // Beyond a million days (some 2,700 years) no lot can qualify; the bound
  // keeps an absurd setting from overflowing the day count.
  const int64_t days = std::min<int64_t>(commodity.Harvest, 1'000'000);
  tax::IndexLookup indices(snapshot.ciis);
  // With a period of 365 days and now on 10 June 2024 the cutoff falls on 11 June 2023: a lot of 1
  // June 2023 qualifies, one of 1 July 2023 does not.
  const Time cutoff = now.AddDate(0, 0, -int(days));
  const Time today = utils::ToDate(now);
  // A slab rate alone is not enough: a commodity that is neither equity nor debt keeps the
  // harvest-period test even under the statute.
  const bool statute = slab && (equity || debt);
  for (const auto& lot : lots.Open()) {
    // Handed out before the test below, because the plan also needs the lots that have yet to turn
    // long term.
    if (open) open->push_back(lot);
    result.TotalUnits += lot.Quantity;
    const tax::Rule* rule = statute ? tax::FindRule(commodity.Tax, lot.Date, today) : nullptr;
    // Under the statute a lot with no rule, or with one that is not long term, is passed over;
    // otherwise one bought on or after the cutoff is. Such a lot still counts in TotalUnits but in
    // none of the harvestable sums.
    if (statute ? !(rule && rule->Kind == tax::Term::Long) : !(lot.Date < cutoff)) continue;
    HarvestBreakdown b;
    b.Units = lot.Quantity;
    b.PurchaseDate = lot.Date;
    b.PurchasePrice = lot.Amount;
    // For 10 units that cost 1,000 and a price of 150, the value is 1,500, the unit cost 100 and
    // the gain 500.
    b.CurrentPrice = lot.Quantity * result.CurrentUnitPrice;
    b.PurchaseUnitPrice = lot.Amount / lot.Quantity;
    b.UnrealizedGain = b.CurrentPrice - lot.Amount;
    if (statute) {
      b.TaxableUnrealizedGain =
          tax::CalculateStatute(snapshot, indices, lot.Date, today, lot.Quantity,
                                b.PurchaseUnitPrice, result.CurrentUnitPrice, commodity, *slab)
              .Tax.TaxableGain;
      b.Rule = std::string(rule->ID);
    } else if (equity && lot.Date < tax::EQUITY_GRANDFATHER_DATE) {
      // The grandfather price takes the place of the cost. If those 10 units cost 1,000, stood at
      // 120 on that date and are at 150 now, 1,500 - 1,200 = 300 is taxable out of a gain of 500.
      b.TaxableUnrealizedGain = b.CurrentPrice - lot.Quantity * result.GrandfatherUnitPrice;
    } else if (debt && lot.Date > tax::CII_START_DATE) {
      // The cost is scaled by the growth of the index between the two financial years. With an
      // index of 200 at purchase and 300 now, a cost of 1,000 counts as 1,500, so a value of 1,800
      // leaves 300 taxable.
      double nowIndex = indices.Of(utils::FY(now));
      double boughtIndex = indices.Of(utils::FY(lot.Date));
      b.TaxableUnrealizedGain = b.CurrentPrice - nowIndex * lot.Amount / boughtIndex;
    } else {
      // The whole gain counts for other categories, for equity bought on or after the grandfather
      // date and for debt bought on or before CII_START_DATE.
      b.TaxableUnrealizedGain = b.UnrealizedGain;
    }
    result.HarvestableUnits += b.Units;
    result.UnrealizedGain += b.UnrealizedGain;
    result.TaxableUnrealizedGain += b.TaxableUnrealizedGain;
    result.HarvestBreakdown.push_back(b);
  }
  return result;
}

bool equityOrDebt(const Commodity& c) {
  return c.Tax == config::TaxCategory::Equity || c.Tax == config::TaxCategory::Debt;
}

// Rounds down to three decimals, 12.34567 to 12.345; rounding to nearest could carry a planned
// gain past the room.
double floorUnits(double units) { return std::floor(units * 1000) / 1000; }

// The year's room for long-term gain: the exemption this year's sales have
// left, and the losses a new gain would be set against first.
void planRoom(const snapshot::Snapshot& snapshot, const Time& now, HarvestPlan& plan) {
  plan.FY = utils::FY(now);
  const int start = utils::FYStartYear(plan.FY).value_or(now.Year());
  plan.ExemptionLimit = tax::ExemptionLimit(start);
  CapitalGains gains = GetCapitalGains(snapshot, now);
  const tax::YearTax* last = nullptr;
  int lastStart = 0;
  // Finds the latest year up to the current one. When this year has no entry of its own, an
  // earlier one still supplies the losses carried forward.
  for (const auto& [label, year] : gains.Years) {
    int s = utils::FYStartYear(label).value_or(0);
    if (s <= start && (!last || s > lastStart)) last = &year, lastStart = s;
  }
  // An earlier year's use of its exemption says nothing about this year's, so it counts only when
  // the entry is for the current year.
  if (last && lastStart == start) plan.ExemptionUsed = last->ExemptionUsed;
  // A loss counts while its last usable year is this one or later; a label that does not parse
  // becomes 0 and drops out.
  if (last)
    for (const auto& loss : last->CarriedForward)
      if (utils::FYStartYear(loss.Until).value_or(0) >= start) plan.Losses += loss.Amount;
  // A limit of 100,000 with 30,000 used and losses of 20,000 gives a room of 90,000. The clamp at
  // 0 keeps an overused exemption from eating into the losses.
  plan.Room = std::max(0.0, plan.ExemptionLimit - plan.ExemptionUsed) + plan.Losses;
}

// Units to sell, account by account and first in first out within one, so
// that their long-term gain comes to the room without passing it; a lot at
// a loss on the way widens the room.
void planSales(const snapshot::Snapshot& snapshot, const Time& now, double slab,
               const std::map<std::string, std::pair<Commodity, std::vector<Posting>>>& open,
               HarvestPlan& plan) {
  const Time today = utils::ToDate(now);
  tax::IndexLookup indices(snapshot.ciis);
  // One running figure for all accounts: those first by name draw on the room first, and plan.Room
  // itself keeps the starting value.
  double room = plan.Room;
  for (const auto& [account, held] : open) {
    const auto& [commodity, lots] = held;
    if (commodity.Tax != config::TaxCategory::Equity) continue;
    const double price = service::GetUnitPrice(*snapshot.prices, commodity.Name, now).Value;
    std::vector<PlannedSale> sales;
    double before = room;
    for (const auto& lot : lots) {
      const tax::Rule* rule = tax::FindRule(config::TaxCategory::Equity, lot.Date, today);
      // Leaves the account instead of skipping the lot, since under first in first out a later lot
      // cannot be sold ahead of this one.
      if (!rule || rule->Kind != tax::Term::Long || room <= 0) break;
      double perUnit = tax::CalculateStatute(snapshot, indices, lot.Date, today, 1,
                                             lot.Amount / lot.Quantity, price, commodity, slab)
                           .Tax.TaxableGain;
      // A lot without a taxable gain is taken whole; one with a gain is cut to what the room
      // holds. With a room of 1,000 and 30 per unit, 33.333 units are sold for a gain of 999.99.
      double units =
          perUnit <= 0 ? lot.Quantity : std::min(lot.Quantity, floorUnits(room / perUnit));
      if (units <= 0) break;
      // A loss makes the product negative, so 10 units at -5 each add 50 to the room for the lots
      // behind them.
      room -= units * perUnit;
      sales.push_back({account, lot.Date, units, units * perUnit, std::string(rule->ID)});
      // A partly sold lot blocks the ones behind it.
      if (units < lot.Quantity) break;
    }
    // Lots at a loss with no gain after them harvest nothing.
    while (!sales.empty() && sales.back().Gain <= 0) {
      // The gain is zero or negative here, so adding it takes back the room that this lot had
      // lent.
      room += sales.back().Gain;
      sales.pop_back();
    }
    // With nothing sold the room should be what it was; the saved value also drops any rounding
    // left by adding and taking back.
    if (sales.empty()) room = before;
    for (auto& sale : sales) {
      plan.Gain += sale.Gain;
      plan.Sales.push_back(std::move(sale));
    }
  }

  // A second pass, independent of the room, lists equity and debt lots that are not long term yet.
  for (const auto& [account, held] : open) {
    const auto& [commodity, lots] = held;
    if (!equityOrDebt(commodity)) continue;
    const double price = service::GetUnitPrice(*snapshot.prices, commodity.Name, now).Value;
    for (const auto& lot : lots) {
      const tax::Rule* rule = tax::FindRule(commodity.Tax, lot.Date, today);
      if (rule && rule->Kind == tax::Term::Long) continue;
      Time on = tax::LongTermFrom(commodity.Tax, lot.Date, today);
      // A zero date means there is no day to wait for. The last day of the window is included:
      // from 1 January 2025, 90 days reach 1 April 2025.
      if (on.IsZero() || on > today.AddDate(0, 0, kSoonDays)) continue;
      // Taxed as a sale on the day the lot turns, but at today's price.
      double gain = tax::CalculateStatute(snapshot, indices, lot.Date, on, lot.Quantity,
                                          lot.Amount / lot.Quantity, price, commodity, slab)
                        .Tax.TaxableGain;
      plan.Soon.push_back({account, lot.Date, lot.Quantity, on, gain});
    }
  }
  // Stable, so lots turning on the same day stay in account order and, within an account, in lot
  // order.
  std::stable_sort(
      plan.Soon.begin(), plan.Soon.end(),
      [](const TurningLot& a, const TurningLot& b) { return a.LongTermOn < b.LongTermOn; });
}

}  // namespace

Harvestable ComputeHarvestable(const snapshot::Snapshot& snapshot, const std::string& account,
                               const std::vector<Posting>& postings, const Commodity& commodity,
                               const Time& now) {
  // Passing no slab rate selects the harvest-period rules, whatever the snapshot's configuration
  // says.
  return harvestable(snapshot, account, postings, commodity, now, std::nullopt);
}

Harvest GetHarvest(const snapshot::Snapshot& snapshot, const Time& now) {
  Harvest result;
  result.Statute = snapshot.config.StatuteTax();
  result.SlabRate = snapshot.config.SlabRate();
  // Done before the early return below, so the answer carries the year's room even when no account
  // is held for harvesting.
  if (result.Statute) planRoom(snapshot, now, result.Plan);
  auto held = HeldByAccount(snapshot, [](const Commodity& c) { return c.Harvest > 0; });
  if (!held) return result;

  std::map<std::string, std::pair<Commodity, std::vector<Posting>>> open;
  for (const auto& [account, h] : *held) {
    const auto& [commodity, postings] = h;
    if (!result.Statute) {
      result.ByAccount.emplace(account,
                               ComputeHarvestable(snapshot, account, postings, commodity, now));
      continue;
    }
    // Creates the account's entry in `open` and binds references to it; `held` here is its
    // commodity and hides the outer map. The call below fills `lots`.
    auto& [held, lots] = open[account];
    held = commodity;
    result.ByAccount.emplace(
        account, harvestable(snapshot, account, postings, commodity, now, result.SlabRate, &lots));
  }
  if (result.Statute) planSales(snapshot, now, result.SlabRate, open, result.Plan);
  return result;
}

// The "rule" key is left out, not written as null, when the lot was judged by its harvest period.
bool WriteJSON(json::Writer& w, const HarvestBreakdown& b) {
  return w.StartObject() && json::Key(w, "units") && w.Double(b.Units) &&
         json::Key(w, "purchase_date") && json::Time(w, b.PurchaseDate) &&
         json::Key(w, "purchase_price") && w.Double(b.PurchasePrice) &&
         json::Key(w, "current_price") && w.Double(b.CurrentPrice) &&
         json::Key(w, "purchase_unit_price") && w.Double(b.PurchaseUnitPrice) &&
         json::Key(w, "unrealized_gain") && w.Double(b.UnrealizedGain) &&
         json::Key(w, "taxable_unrealized_gain") && w.Double(b.TaxableUnrealizedGain) &&
         (!b.Rule || (json::Key(w, "rule") && json::String(w, *b.Rule))) && w.EndObject();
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

bool WriteJSON(json::Writer& w, const HarvestPlan& plan) {
  if (!(w.StartObject() && json::Key(w, "fy") && json::String(w, plan.FY) &&
        json::Key(w, "exemption_limit") && w.Double(plan.ExemptionLimit) &&
        json::Key(w, "exemption_used") && w.Double(plan.ExemptionUsed) && json::Key(w, "losses") &&
        w.Double(plan.Losses) && json::Key(w, "room") && w.Double(plan.Room) &&
        json::Key(w, "gain") && w.Double(plan.Gain) && json::Key(w, "sales") && w.StartArray()))
    return false;
  for (const auto& s : plan.Sales)
    if (!(w.StartObject() && json::Key(w, "account") && json::String(w, s.Account) &&
          json::Key(w, "purchase_date") && json::Time(w, s.PurchaseDate) && json::Key(w, "units") &&
          w.Double(s.Units) && json::Key(w, "gain") && w.Double(s.Gain) && json::Key(w, "rule") &&
          json::String(w, s.Rule) && w.EndObject()))
      return false;
  // "soon_days" carries the same constant that planSales used as its window.
  if (!(w.EndArray() && json::Key(w, "soon_days") && w.Int(kSoonDays) && json::Key(w, "soon") &&
        w.StartArray()))
    return false;
  for (const auto& t : plan.Soon)
    if (!(w.StartObject() && json::Key(w, "account") && json::String(w, t.Account) &&
          json::Key(w, "purchase_date") && json::Time(w, t.PurchaseDate) && json::Key(w, "units") &&
          w.Double(t.Units) && json::Key(w, "long_term_date") && json::Time(w, t.LongTermOn) &&
          json::Key(w, "gain") && w.Double(t.Gain) && w.EndObject()))
      return false;
  return w.EndArray() && w.EndObject();
}

bool WriteJSON(json::Writer& w, const Harvest& harvest) {
  if (!(w.StartObject() && json::Key(w, "harvestables") && w.StartObject())) return false;
  for (const auto& [account, h] : harvest.ByAccount)
    if (!(json::Key(w, account) && WriteJSON(w, h))) return false;
  if (!w.EndObject()) return false;
  // Without the statute both keys are absent, and the answer holds "harvestables" alone.
  if (harvest.Statute && !(json::Key(w, "plan") && WriteJSON(w, harvest.Plan) &&
                           json::Key(w, "rules") && WriteRulesJSON(w, harvest.SlabRate)))
    return false;
  return w.EndObject();
}

}  // namespace movra::reports
