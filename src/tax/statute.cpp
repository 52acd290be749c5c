/*
 * Finds the tax rule for a purchase and its sale by their dates, taxes the pair under it, and
 * turns the yearly sums per rule into each year's tax. The table is built once and shared:
 * FindRule and LongTermFrom scan it, CalculateStatute applies the row that FindRule returns, and
 * TaxYears joins sums to rows by rule ID. A pair's tax takes no account of other sales; losses,
 * exemption and carry-forward enter only in TaxYears, which therefore has to go through the years
 * from oldest to newest.
 */
#include "tax/statute.h"

#include <algorithm>
#include <chrono>

#include "service/price.h"
#include "utils/calendar.h"

namespace movra::tax {
namespace {

// These two stand for "no bound". The dates below serve both as the end of one row and the start
// of the next; since windows include their start and exclude their end, neighbouring rows meet
// without a gap or an overlap.
const Time kOpenStart = Time::Date(1900, 1, 1);
const Time kOpenEnd = Time::Date(9999, 12, 31);
const Time kSTT = Time::Date(2004, 10, 1);
const Time k2008 = Time::Date(2008, 4, 1);
const Time k2014 = Time::Date(2014, 7, 11);
const Time k112A = Time::Date(2018, 4, 1);
const Time k50AA = Time::Date(2023, 4, 1);
const Time k2024 = Time::Date(2024, 7, 23);

// Apart from the last row, rows come in pairs, one long and one short, with the same windows and
// the same Months, so that a pair of dates matches exactly one of the two. A change to a window or
// to Months has to be made in both. Equity sold before 1 October 2004 has no row.
std::vector<Rule> table() {
  std::vector<Rule> rows;
  // The rows are filled by position: after the rate come Indexed, Grandfathered, Exemption and
  // Exempt. Swapping two of these flags still compiles.
  auto add = [&](Rule r) { rows.push_back(r); };
  constexpr config::TaxCategory equity = config::TaxCategory::Equity,
                                debt = config::TaxCategory::Debt;
  add({"equity-lt-10-38", equity, kSTT, k112A, kOpenStart, kOpenEnd, Term::Long, 12, 0, false,
       false, false, true, "10(38)", "Finance (No. 2) Act, 2004",
       "Long-term gains on units of an equity-oriented fund sold with securities transaction tax "
       "are exempt for sales up to 31 March 2018, those of 1 February to 31 March 2018 "
       "included; a loss on them is not set off."});
  add({"equity-st-111a-10", equity, kSTT, k2008, kOpenStart, kOpenEnd, Term::Short, 12, 0.10, false,
       false, false, false, "111A", "Finance (No. 2) Act, 2004",
       "Short term: held 12 months or less."});
  add({"equity-st-111a-15", equity, k2008, k2024, kOpenStart, kOpenEnd, Term::Short, 12, 0.15,
       false, false, false, false, "111A", "Finance Act, 2008",
       "Short term: held 12 months or less."});
  add({"equity-lt-112a-10", equity, k112A, k2024, kOpenStart, kOpenEnd, Term::Long, 12, 0.10, false,
       true, true, false, "112A", "Finance Act, 2018",
       "10 % of the year's long-term gains above the yearly exemption (₹1,00,000; for "
       "2024-25 one ₹1,25,000 covers the sales before and after 23 July 2024 together). Units "
       "bought before 1 February "
       "2018 cost the higher of their cost and the lower of their value on 31 January 2018 "
       "and the sale value (section 55(2)(ac))."});
  add({"equity-st-111a-20", equity, k2024, kOpenEnd, kOpenStart, kOpenEnd, Term::Short, 12, 0.20,
       false, false, false, false, "111A", "Finance (No. 2) Act, 2024",
       "Short term: held 12 months or less."});
  add({"equity-lt-112a-12.5", equity, k2024, kOpenEnd, kOpenStart, kOpenEnd, Term::Long, 12, 0.125,
       false, true, true, false, "112A", "Finance (No. 2) Act, 2024",
       "12.5 % above ₹1,25,000 a year. Units of an equity-oriented fund stay long term after "
       "12 months whether listed or not: the 24 months that section 2(42A) sets from 23 July "
       "2024 for other unlisted assets do not apply to them. Units bought before 1 February "
       "2018 cost as under the 10 % rule."});
  add({"debt-lt-112-12m", debt, kOpenStart, k2014, kOpenStart, kOpenEnd, Term::Long, 12, 0.20, true,
       false, false, false, "112", "Finance Act, 1992",
       "Before 11 July 2014 fund units were long term after 12 months; movra takes the 20 % "
       "with indexation, not the 10 % without it that section 112 also allowed."});
  add({"debt-st-slab-12m", debt, kOpenStart, k2014, kOpenStart, kOpenEnd, Term::Short, 12, kSlab,
       false, false, false, false, "2(42A)",
       "Income-tax Act, 1961, before the Finance (No. 2) Act, 2014",
       "Short term: held 12 months or less, taxed at the slab rate."});
  add({"debt-lt-112-36m", debt, k2014, k2024, kOpenStart, k50AA, Term::Long, 36, 0.20, true, false,
       false, false, "112, 2(42A)", "Finance (No. 2) Act, 2014",
       "Long term after 36 months, 20 % of the gain over the cost indexed by the cost inflation "
       "index (units bought before 1 April 2001 from their value on that day)."});
  add({"debt-st-slab-36m", debt, k2014, k2024, kOpenStart, k50AA, Term::Short, 36, kSlab, false,
       false, false, false, "2(42A)", "Finance (No. 2) Act, 2014",
       "Short term: held 36 months or less, taxed at the slab rate."});
  add({"debt-lt-112-24m", debt, k2024, kOpenEnd, kOpenStart, k50AA, Term::Long, 24, 0.125, false,
       false, false, false, "112, 2(42A)", "Finance (No. 2) Act, 2024",
       "From 23 July 2024 no indexation; units of a fund that is not equity-oriented are long "
       "term after 24 months, listed or not."});
  add({"debt-st-slab-24m", debt, k2024, kOpenEnd, kOpenStart, k50AA, Term::Short, 24, kSlab, false,
       false, false, false, "2(42A)", "Finance (No. 2) Act, 2024",
       "Short term: held 24 months or less, taxed at the slab rate."});
  // Months of -1 makes isLong false for any dates, so this short-term row needs no long-term
  // partner.
  add({"debt-50aa", debt, k50AA, kOpenEnd, k50AA, kOpenEnd, Term::Short, -1, kSlab, false, false,
       false, false, "50AA", "Finance Act, 2023",
       "Units of a specified mutual fund bought from 1 April 2023 are short term however long "
       "held, at the slab rate. Until 31 March 2025 a specified fund held at most 35 % in "
       "domestic equity; for sales from 1 April 2025 the Finance (No. 2) Act, 2024 made it one "
       "with more than 65 % in debt and money-market instruments (or in such funds). movra "
       "takes every fund of tax category debt as specified under both: give a hybrid fund "
       "that the 2025 definition leaves out a category of its own."});
  return rows;
}

// The same day `months` calendar months later, on the month's last day when
// it has fewer days.
Time addMonths(const Time& date, int months) {
  using namespace std::chrono;
  Time d = utils::ToDate(date);
  // Months counted from year 0, so that division gives the year and the remainder the month. 31
  // January 2024 plus 1 is 24289, that is 2024 and remainder 1, February; the day is then cut from
  // 31 to 29.
  int total = d.Year() * 12 + (d.Month() - 1) + months;
  year_month ym{year(total / 12), month(unsigned(total % 12 + 1))};
  unsigned lastDay = unsigned((ym / std::chrono::last).day());
  unsigned day = std::min(unsigned(d.Day()), lastDay);
  return Time::Date(int(ym.year()), int(unsigned(ym.month())), int(day));
}

bool holds(const Rule& r, const Time& purchaseDate, const Time& sellDate) {
  return r.SoldFrom <= sellDate && sellDate < r.SoldBefore && r.AcquiredFrom <= purchaseDate &&
         purchaseDate < r.AcquiredBefore;
}

bool isLong(const Rule& r, const Time& purchaseDate, const Time& sellDate) {
  // The comparison is strict: with 12 months, units bought on 15 January 2023 are short term when
  // sold on 15 January 2024 and long term from the 16th.
  return r.Months >= 0 && utils::ToDate(sellDate) > addMonths(purchaseDate, r.Months);
}

std::string fyLabel(int start) {
  return std::to_string(start) + "-" + std::to_string((start + 1) % 100);
}

}  // namespace

std::string_view TermName(Term term) { return term == Term::Long ? "long" : "short"; }

// The vector is built on the first call and not changed afterwards, so the row pointers that
// FindRule hands out stay valid.
const std::vector<Rule>& Rules() {
  static const std::vector<Rule> rows = table();
  return rows;
}

// Debt bought on 10 May 2020 and sold on 1 August 2024 falls outside the 36-month rows, which end
// on 23 July 2024. Both 24-month rows hold its dates, and as the sale is after 10 May 2022 the
// long one is returned.
const Rule* FindRule(config::TaxCategory category, const Time& purchaseDate, const Time& sellDate) {
  for (const Rule& r : Rules()) {
    if (r.Category != category || !holds(r, purchaseDate, sellDate)) continue;
    if ((r.Kind == Term::Long) == isLong(r, purchaseDate, sellDate)) return &r;
  }
  return nullptr;
}

// For each long-term row open to the purchase date, takes the latest of the day after the holding
// period, the start of the sale window and `after`, and keeps the earliest such day that is still
// inside its window. Debt bought on 1 January 2022, asked from 1 January 2024: the 36-month row
// gives 2 January 2025, past its end, while the 24-month row gives 2 January 2024, moved up to its
// start on 23 July 2024, which is the answer.
Time LongTermFrom(config::TaxCategory category, const Time& purchaseDate, const Time& after) {
  Time best;
  for (const Rule& r : Rules()) {
    if (r.Category != category || r.Kind != Term::Long || r.Months < 0) continue;
    if (!(r.AcquiredFrom <= purchaseDate && purchaseDate < r.AcquiredBefore)) continue;
    Time day = addMonths(purchaseDate, r.Months).AddDate(0, 0, 1);
    day = std::max({day, r.SoldFrom, utils::ToDate(after)});
    // A zero `best` means that no row has qualified yet.
    if (day < r.SoldBefore && (best.IsZero() || day < best)) best = day;
  }
  return best;
}

// Must stay in ascending order of year, as ExemptionLimit lets the last row that applies win: 2017
// gives 0, 2023 gives 100000, 2025 gives 125000.
const std::vector<ExemptionRow>& ExemptionRows() {
  static const std::vector<ExemptionRow> rows = {
      {2018, 100000, "section 112A, Finance Act, 2018"},
      {2024, 125000, "section 112A, Finance (No. 2) Act, 2024: the whole of 2024-25"},
  };
  return rows;
}

double ExemptionLimit(int fyStart) {
  double limit = 0;
  for (const auto& row : ExemptionRows())
    if (fyStart >= row.FromFY) limit = row.Amount;
  return limit;
}

StatuteCalculation CalculateStatute(const snapshot::Snapshot& snapshot, IndexLookup& indices,
                                    const Time& purchaseDate, const Time& sellDate, double quantity,
                                    double purchasePrice, double sellPrice,
                                    const Commodity& commodity, double slabRate) {
  StatuteCalculation out;
  Calculation& c = out.Tax;
  c.Gain = sellPrice * quantity - purchasePrice * quantity;
  out.Row = FindRule(commodity.Tax, purchaseDate, sellDate);
  // Without a row the gain is reported as taxable but no tax is computed, and Row stays null,
  // which callers have to expect.
  if (!out.Row) {
    c.TaxableGain = c.Gain;
    return out;
  }
  const Rule& r = *out.Row;
  // An exempt pair keeps its Gain and its Row, with a taxable gain, rate and taxes of 0.
  if (r.Exempt) return out;

  double cost = purchasePrice;
  if (r.Grandfathered && purchaseDate < EQUITY_GRANDFATHER_DATE) {
    double fmv = service::GetUnitPrice(*snapshot.prices, commodity.Name, FMV_DATE).Value;
    // Capping the value at the sale price keeps it from creating a loss. Bought at 100 with a
    // value of 150, a sale at 130 costs 130 and gains nothing; a sale at 90 costs 100 and loses
    // 10.
    cost = std::max(purchasePrice, std::min(fmv, sellPrice));
  }
  // For units older than the base date both the price and the index year move to that date, and
  // the real purchase price is not used. A cost of 40 with an index of 100 then and 250 at the
  // sale becomes 100.
  if (r.Indexed) {
    Time from = purchaseDate;
    if (purchaseDate < CII_BASE_DATE) {
      cost = service::GetUnitPrice(*snapshot.prices, commodity.Name, CII_BASE_DATE).Value;
      from = CII_BASE_DATE;
    }
    cost = cost * indices.Of(utils::FY(sellDate)) / indices.Of(utils::FY(from));
  }
  c.TaxableGain = sellPrice * quantity - cost * quantity;
  // kSlab is a negative marker and must be replaced before it is multiplied. A negative taxable
  // gain gives a negative tax here.
  out.Rate = r.Rate == kSlab ? slabRate : r.Rate;
  if (r.Kind == Term::Long)
    c.LongTermTax = out.Rate * c.TaxableGain;
  else
    c.ShortTermTax = out.Rate * c.TaxableGain;
  return out;
}

std::map<std::string, YearTax> TaxYears(
    const std::map<std::string, std::map<std::string, RowSums>>& sums, double slabRate) {
  struct Pending {
    int From;
    Term Kind;
    double Amount;
  };
  // Keyed by number so that the years run in time order, which the carry-forward depends on.
  // Labels without a readable start year are left out. The pointers refer into `sums`.
  std::map<int, const std::map<std::string, RowSums>*> byStart;
  for (const auto& [label, rows] : sums)
    if (auto start = utils::FYStartYear(label)) byStart[*start] = &rows;

  std::map<std::string, YearTax> out;
  std::vector<Pending> pending;
  for (const auto& [first, sumsOfYear] : byStart) {
    // Named again: clang 14 cannot capture a structured binding in a lambda.
    const int start = first;
    const auto* rows = sumsOfYear;
    YearTax year;
    // Runs parallel to year.Categories: both get one element per row found, and `order` indexes
    // both.
    std::vector<bool> exemptionRow;
    for (const Rule& r : Rules()) {
      auto it = rows->find(std::string(r.ID));
      if (it == rows->end()) continue;
      YearCategory cat;
      cat.Rule = std::string(r.ID);
      cat.Kind = r.Kind;
      cat.Rate = r.Rate == kSlab ? slabRate : r.Rate;
      cat.Gain = it->second.Gain;
      cat.TaxableGain = it->second.TaxableGain;
      if (!r.Exempt) {
        // A row with a net loss adds it, as a positive amount, to the year's loss of its kind and
        // keeps Taxed at 0.
        if (cat.TaxableGain < 0)
          (r.Kind == Term::Long ? year.LongTermLoss : year.ShortTermLoss) += -cat.TaxableGain;
        else
          cat.Taxed = cat.TaxableGain;
      }
      year.Categories.push_back(cat);
      exemptionRow.push_back(r.Exemption);
    }

    // Losses go first to the gains taxed highest, which the Act leaves to
    // the taxpayer; long-term losses before short-term ones, as they have
    // fewer gains to go to.
    std::vector<size_t> order;
    for (size_t i = 0; i < year.Categories.size(); ++i)
      if (year.Categories[i].Taxed > 0) order.push_back(i);
    // The stable sort keeps rows of equal rate in table order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return year.Categories[a].Rate > year.Categories[b].Rate;
    });
    // Lowers `loss` in place, so the caller's variable holds what is left over, and records the
    // used part in the field `into` names. A loss of 50 against 30 taxed at 20 % and 40 at 12.5 %
    // clears the first and leaves 20 of the second.
    auto setOff = [&](double& loss, bool longOnly, double YearCategory::*into) {
      for (size_t i : order) {
        YearCategory& cat = year.Categories[i];
        if (loss <= 0) break;
        if (longOnly && cat.Kind != Term::Long) continue;
        double take = std::min(loss, cat.Taxed);
        cat.Taxed -= take;
        cat.*into += take;
        loss -= take;
      }
    };
    // Copies, so that the year still reports its full losses after the set-off has used them up.
    double longLoss = year.LongTermLoss, shortLoss = year.ShortTermLoss;
    setOff(longLoss, true, &YearCategory::SetOff);
    setOff(shortLoss, false, &YearCategory::SetOff);

    // Done before the set-off, so that an expired loss is not used: one of 2018 still counts in
    // 2026 and is dropped in 2027. The test compares years, so it also holds when years without
    // sums are missing in between.
    std::erase_if(pending, [&](const Pending& p) { return p.From + kCarryYears < start; });
    // Losses are appended year by year, so the oldest are used first. This year's own remainder
    // joins only after this loop, as it has already been set against this year's gains.
    for (auto& p : pending) setOff(p.Amount, p.Kind == Term::Long, &YearCategory::BroughtForward);
    std::erase_if(pending, [](const Pending& p) { return p.Amount <= 1e-9; });
    if (longLoss > 1e-9) pending.push_back({start, Term::Long, longLoss});
    if (shortLoss > 1e-9) pending.push_back({start, Term::Short, shortLoss});

    year.ExemptionLimit = ExemptionLimit(start);
    double left = year.ExemptionLimit;
    // Comes after the set-off, so losses reduce a gain before the exemption does. All rows share
    // one limit, highest rate first: of 125000, a gain of 100000 at 12.5 % takes 100000 and one of
    // 50000 at 10 % the other 25000, leaving 25000 taxed.
    for (size_t i : order) {
      YearCategory& cat = year.Categories[i];
      if (!exemptionRow[i] || left <= 0) continue;
      cat.Exemption = std::min(left, cat.Taxed);
      cat.Taxed -= cat.Exemption;
      left -= cat.Exemption;
      year.ExemptionUsed += cat.Exemption;
    }
    for (auto& cat : year.Categories) {
      cat.Tax = cat.Rate * cat.Taxed;
      (cat.Kind == Term::Long ? year.LongTermTax : year.ShortTermTax) += cat.Tax;
    }
    for (const auto& p : pending)
      year.CarriedForward.push_back(
          {fyLabel(p.From), p.Kind, p.Amount, fyLabel(p.From + kCarryYears)});
    out.emplace(fyLabel(start), std::move(year));
  }
  return out;
}

}  // namespace movra::tax
