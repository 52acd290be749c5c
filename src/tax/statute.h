// Capital-gains tax as the Income-tax Act stood on each sale's date
// (`tax_rules: statute`): one dated table of rules for equity-oriented and
// debt fund units, the yearly exemption of section 112A, and the set-off and
// carry-forward of losses within and across financial years. The flat rules
// of tax.h stay the default.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "model/commodity/commodity.h"
#include "tax/tax.h"
#include "utils/time.h"

namespace movra::tax {

enum class Term { Short, Long };

std::string_view TermName(Term term);  // "short", "long"

// One row of the table. A pair (purchase lot, sale) takes the row of its
// category whose sale and acquisition windows hold its dates and whose Kind
// matches its holding period: long term when the sale falls after the day
// `Months` calendar months from the purchase, short term on or before it;
// `Months` < 0 is short term whatever the holding period.
struct Rule {
  std::string_view ID;
  config::TaxCategory Category = config::TaxCategory::None;
  Time SoldFrom, SoldBefore;  // transfer on or after, and before
  Time AcquiredFrom, AcquiredBefore;
  tax::Term Kind = Term::Short;
  int Months = 12;
  double Rate = 0;             // a fraction; kSlab for the user's slab rate
  bool Indexed = false;        // cost by the cost inflation index
  bool Grandfathered = false;  // cost under section 55(2)(ac)
  bool Exemption = false;      // counts against the yearly 112A exemption
  bool Exempt = false;         // not income at all (section 10(38))
  std::string_view Section;
  std::string_view FinanceAct;
  std::string_view Note;
};

inline constexpr double kSlab = -1;

// The whole table, in the order it is shown.
const std::vector<Rule>& Rules();
// The row of a pair; nullptr for a category the table does not cover.
const Rule* FindRule(config::TaxCategory category, const Time& purchaseDate, const Time& sellDate);
// The first day on which a sale of a lot bought on purchaseDate is long
// term under the rows in force on that day; the zero time when never.
Time LongTermFrom(config::TaxCategory category, const Time& purchaseDate, const Time& after);

// The yearly exemption of section 112A for a financial year (its starting
// year), 0 before 2018-19.
double ExemptionLimit(int fyStart);
struct ExemptionRow {
  int FromFY;  // starting year of the first financial year it applies to
  double Amount;
  std::string_view Source;
};
const std::vector<ExemptionRow>& ExemptionRows();

// How many financial years after its own a loss may be carried (section 74).
inline constexpr int kCarryYears = 8;

// Cost of units bought before this day is their value on it (section 55(2)(b)).
inline const Time CII_BASE_DATE = Time::Date(2001, 4, 1);
// Fair market value of units bought before 1 February 2018 (section 55(2)(ac)).
inline const Time FMV_DATE = Time::Date(2018, 1, 31);

struct StatuteCalculation {
  Calculation Tax;  // the pair's taxes: its rate on its taxable gain, before set-off
  const tax::Rule* Row = nullptr;
  double Rate = 0;  // the slab rate put in for kSlab
};

// One pair under the table; slabRate is a fraction.
StatuteCalculation CalculateStatute(const snapshot::Snapshot& snapshot, IndexLookup& indices,
                                    const Time& purchaseDate, const Time& sellDate, double quantity,
                                    double purchasePrice, double sellPrice,
                                    const Commodity& commodity, double slabRate);

// One row's share of a financial year, after set-off and exemption.
struct YearCategory {
  std::string Rule;
  tax::Term Kind = Term::Short;
  double Rate = 0;
  double Gain = 0;            // the pairs' gain
  double TaxableGain = 0;     // the pairs' taxable gain, net within the row
  double SetOff = 0;          // losses of this year set against it
  double BroughtForward = 0;  // losses of earlier years set against it
  double Exemption = 0;
  double Taxed = 0;
  double Tax = 0;
};

// A loss still to be set off at the end of a year.
struct CarriedLoss {
  std::string FY;  // the year of the loss
  tax::Term Kind = Term::Short;
  double Amount = 0;  // positive
  std::string Until;  // the last year it may be set off in
};

struct YearTax {
  std::vector<YearCategory> Categories;  // in table order
  double ExemptionLimit = 0;
  double ExemptionUsed = 0;
  double ShortTermLoss = 0;  // this year's net short-term loss
  double LongTermLoss = 0;
  double ShortTermTax = 0;
  double LongTermTax = 0;
  std::vector<CarriedLoss> CarriedForward;  // oldest first
};

// The net taxable gain of each row in each financial year (FY label → rule
// ID → amount, and the gains beside them) turned into the years' taxes.
struct RowSums {
  double Gain = 0;
  double TaxableGain = 0;
};
std::map<std::string, YearTax> TaxYears(
    const std::map<std::string, std::map<std::string, RowSums>>& sums, double slabRate);

}  // namespace movra::tax
