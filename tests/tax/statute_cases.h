// The sales the statute tests work out by hand from the Act, with the
// prices and indices they need, for a Ledger or a LedgerDB.
#pragma once

#include <string>
#include <vector>

#include "model/cii/cii.h"
#include "model/commodity/commodity.h"
#include "model/posting/posting.h"
#include "support/ledger.h"
#include "utils/time.h"

namespace movra::tax::statute_cases {

inline Time day(int y, int m, int d) { return Time::Date(y, m, d); }

using config::TaxCategory;
inline constexpr TaxCategory kEquity = TaxCategory::Equity, kDebt = TaxCategory::Debt;

// The name doubles as the code, matching kConfig and the prices stored below.
inline Commodity fund(const std::string& name, TaxCategory category) {
  return Commodity{name, config::CommodityType::MutualFund, name, 365, category};
}

// Names and categories must agree with Sale::name() and fund(). The slab rate is a percentage
// here, while CalculateStatute takes the same rate as the fraction 0.30.
inline constexpr const char* kConfig = R"(default_currency: INR
tax_rules: statute
slab_rate: 30
commodities:
  - {name: EQG, type: mutualfund, code: EQG, tax_category: equity}
  - {name: DEBT, type: mutualfund, code: DEBT, tax_category: debt}
)";

// 31 January 2018 is the day the Act values grandfathered units on; the
// price of 1 February must not be taken.
template <class Tables>
void StorePrices(Tables& l) {
  l.SetPrices("EQG", {testing::MakePrice(day(2016, 6, 1), "EQG", 100, "EQG"),
                      testing::MakePrice(day(2018, 1, 31), "EQG", 120, "EQG"),
                      testing::MakePrice(day(2018, 2, 1), "EQG", 999, "EQG")});
  // The last price before April 2001 stands in for the cost of units bought earlier: the case
  // bought at 4 in 2000 is worked from 5.
  l.SetPrices("DEBT", {testing::MakePrice(day(2001, 3, 30), "DEBT", 5, "DEBT")});
}

// Covers the financial years in which the indexed debt cases buy and sell. A new indexed case in
// another year needs its index added here.
inline std::vector<model::cii::CII> Indices() {
  return {{0, "2001-02", 100}, {0, "2011-12", 184}, {0, "2014-15", 240}, {0, "2015-16", 254},
          {0, "2016-17", 264}, {0, "2019-20", 289}, {0, "2024-25", 363}};
}

// Worked by hand from the Act: 10 units of equity at 100 sold at 150, 100
// units of debt at 10 sold at 14 unless the case says otherwise; slab 30 %.
struct Sale {
  // Shown by SCOPED_TRACE, so it is what identifies a failing case.
  const char* what;
  TaxCategory category;
  Time bought, sold;
  // Prices per unit; the expected amounts below are for the whole lot.
  double buy, sell;
  // ID of the table row that must be chosen, compared literally with Rule's ID.
  const char* rule;
  // A loss keeps its sign in the tax as well: a taxable gain of -100 at 10 % is expected as -10.
  double taxable, shortTax, longTax;

  bool equity() const { return category == kEquity; }
  // Either way the usual lot costs 1000: 10 at 100 or 100 at 10. Sold at 150 or 14 it gains 500 or
  // 400.
  double units() const { return equity() ? 10 : 100; }
  std::string name() const { return equity() ? "EQG" : "DEBT"; }
};

// Many cases come in pairs a day apart, on both sides of a change of rule or of a holding period;
// moving a date by one day changes what is tested. A period is over only on the day after it ends:
// bought 15 January 2020, equity is short term on 15 January 2021 and long term on the 16th. The
// list is built on the first call, and its order numbers the accounts in Journal().
inline const std::vector<Sale>& Sales() {
  // Grandfathered cost is the higher of the price paid and the lower of the 2018 value and the
  // sale price. Paid 100, value 120: sold at 150 the cost is 120 and the gain 10 * 30 = 300; sold
  // at 110 it is 110 and the gain 0; sold at 90 it is 100 and the loss 100. Indexed debt scales
  // its cost: 1000 * 289 / 254 = 1137.80 leaves 262.20, taxed at 20 %. The units from 2000 cost
  // 500 * 2.89 = 1445, so their gain of 1000 becomes a loss of 45.
  static const std::vector<Sale> sales{
      {"sold 31 Jan 2018: exempt", kEquity, day(2016, 6, 1), day(2018, 1, 31), 100, 150,
       "equity-lt-10-38", 0, 0, 0},
      {"sold 1 Feb 2018: still exempt", kEquity, day(2016, 6, 1), day(2018, 2, 1), 100, 150,
       "equity-lt-10-38", 0, 0, 0},
      {"sold 31 Mar 2018: still exempt", kEquity, day(2016, 6, 1), day(2018, 3, 31), 100, 150,
       "equity-lt-10-38", 0, 0, 0},
      {"sold 1 Apr 2018: 112A from the 31 Jan 2018 value", kEquity, day(2016, 6, 1),
       day(2018, 4, 1), 100, 150, "equity-lt-112a-10", 300, 0, 30},
      {"grandfathered, sold below its 2018 value", kEquity, day(2016, 6, 1), day(2019, 6, 1), 100,
       110, "equity-lt-112a-10", 0, 0, 0},
      {"grandfathered, sold below cost", kEquity, day(2016, 6, 1), day(2019, 6, 1), 100, 90,
       "equity-lt-112a-10", -100, 0, -10},
      {"grandfathered, cost above the 2018 value", kEquity, day(2017, 12, 1), day(2019, 6, 1), 130,
       150, "equity-lt-112a-10", 200, 0, 20},
      {"bought 31 Jan 2018: grandfathered", kEquity, day(2018, 1, 31), day(2019, 6, 1), 100, 150,
       "equity-lt-112a-10", 300, 0, 30},
      {"bought 1 Feb 2018: its own cost", kEquity, day(2018, 2, 1), day(2019, 6, 1), 100, 150,
       "equity-lt-112a-10", 500, 0, 50},
      {"equity held exactly 12 months", kEquity, day(2020, 1, 15), day(2021, 1, 15), 100, 150,
       "equity-st-111a-15", 500, 75, 0},
      {"equity held 12 months and a day", kEquity, day(2020, 1, 15), day(2021, 1, 16), 100, 150,
       "equity-lt-112a-10", 500, 0, 50},
      {"12 months from 29 February end on 28 February", kEquity, day(2020, 2, 29), day(2021, 2, 28),
       100, 150, "equity-st-111a-15", 500, 75, 0},
      {"long term, sold 22 Jul 2024", kEquity, day(2023, 1, 1), day(2024, 7, 22), 100, 150,
       "equity-lt-112a-10", 500, 0, 50},
      {"long term, sold 23 Jul 2024", kEquity, day(2023, 1, 1), day(2024, 7, 23), 100, 150,
       "equity-lt-112a-12.5", 500, 0, 62.5},
      {"short term, sold 22 Jul 2024", kEquity, day(2024, 1, 1), day(2024, 7, 22), 100, 150,
       "equity-st-111a-15", 500, 75, 0},
      {"short term, sold 23 Jul 2024", kEquity, day(2024, 1, 1), day(2024, 7, 23), 100, 150,
       "equity-st-111a-20", 500, 100, 0},
      {"debt indexed after 36 months", kDebt, day(2015, 5, 1), day(2019, 6, 1), 10, 14,
       "debt-lt-112-36m", 1400 - 1000.0 * 289 / 254, 0, 0.2 * (1400 - 1000.0 * 289 / 254)},
      {"debt held exactly 36 months", kDebt, day(2016, 6, 1), day(2019, 6, 1), 10, 14,
       "debt-st-slab-36m", 400, 120, 0},
      {"debt held 36 months and a day", kDebt, day(2016, 6, 1), day(2019, 6, 2), 10, 14,
       "debt-lt-112-36m", 1400 - 1000.0 * 289 / 264, 0, 0.2 * (1400 - 1000.0 * 289 / 264)},
      {"debt sold 22 Jul 2024: still indexed", kDebt, day(2020, 1, 1), day(2024, 7, 22), 10, 14,
       "debt-lt-112-36m", 1400 - 1000.0 * 363 / 289, 0, 0.2 * (1400 - 1000.0 * 363 / 289)},
      {"debt held exactly 24 months, sold 23 Jul 2024", kDebt, day(2022, 7, 23), day(2024, 7, 23),
       10, 14, "debt-st-slab-24m", 400, 120, 0},
      {"debt held 24 months and a day", kDebt, day(2022, 7, 23), day(2024, 7, 24), 10, 14,
       "debt-lt-112-24m", 400, 0, 50},
      {"debt bought 31 Mar 2023", kDebt, day(2023, 3, 31), day(2025, 6, 1), 10, 14,
       "debt-lt-112-24m", 400, 0, 50},
      {"debt bought 1 Apr 2023: short term for ever", kDebt, day(2023, 4, 1), day(2026, 6, 1), 10,
       14, "debt-50aa", 400, 120, 0},
      {"debt before 11 Jul 2014: long after 12 months", kDebt, day(2012, 1, 1), day(2014, 7, 10),
       10, 14, "debt-lt-112-12m", 1400 - 1000.0 * 240 / 184, 0, 0.2 * (1400 - 1000.0 * 240 / 184)},
      {"debt from 11 Jul 2014: short within 36 months", kDebt, day(2012, 1, 1), day(2014, 7, 11),
       10, 14, "debt-st-slab-36m", 400, 120, 0},
      {"debt bought before April 2001: from its value then", kDebt, day(2000, 1, 1),
       day(2019, 6, 1), 4, 14, "debt-lt-112-36m", 1400 - 100 * 5 * 2.89, 0,
       0.2 * (1400 - 100 * 5 * 2.89)},
  };
  return sales;
}

// The sales, each in an account of its own (Assets:Case<i>), as a journal.
inline std::vector<Posting> Journal() {
  std::vector<Posting> journal;
  // Postings come in pairs, case by case, and not in date order: the second purchase, in 2016,
  // follows the first sale, in 2018.
  for (size_t i = 0; i < Sales().size(); ++i) {
    const Sale& c = Sales()[i];
    // All equity cases trade the same fund, as do all debt cases. Separate accounts keep a sale
    // from being matched with another case's purchase.
    std::string account = "Assets:Case" + std::to_string(i);
    // The last argument is the total amount, not the unit price: 10 units at 100 are posted as
    // 1000.
    journal.push_back(
        testing::MakePosting(c.bought, account, c.name(), c.units(), c.units() * c.buy));
    // Quantity and amount are both negative for the sale.
    journal.push_back(
        testing::MakePosting(c.sold, account, c.name(), -c.units(), -c.units() * c.sell));
  }
  return journal;
}

}  // namespace movra::tax::statute_cases
