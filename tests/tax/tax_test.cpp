/*
 * Checks Calculate, which taxes one sale by holding periods counted in days, with a grandfathered
 * price for older equity and an indexed cost for debt. The fixture loads the prices and indices,
 * and each call works on a snapshot of that ledger. Most tests use the form without an
 * IndexLookup; one shares a lookup between calls to see that a missing index is reported once.
 * Captured log text shows whether an index was missing, and a missing grandfather price must
 * surface as movra::Error.
 */
#include "tax/tax.h"

#include <gtest/gtest.h>

#include "log/log.h"
#include "model/cii/cii.h"
#include "support/captured_log.h"
#include "support/ledger.h"
#include "utils/error.h"

namespace movra::tax {
namespace {

using testing::Ledger;
using testing::MakePrice;

// Any category other than "equity" or "debt" becomes None. The code is "1" for every commodity
// while the prices are stored under "120" and "80", so a price can only be found through the name.
Commodity commodity(const std::string& name, const std::string& category) {
  config::TaxCategory tax = category == "equity" ? config::TaxCategory::Equity
                            : category == "debt" ? config::TaxCategory::Debt
                                                 : config::TaxCategory::None;
  return Commodity{name, config::CommodityType::MutualFund, "1", 365, tax};
}

Time day(int y, int m, int d) { return Time::Date(y, m, d); }

// EQ120 has a price of 120 to find and one of 500, a day too late, to leave alone.
class TaxRules : public ::testing::Test {
 protected:
  void SetUp() override {
    // The grandfathered price is the last one on or before 1 February 2018,
    // wherever it lies relative to the purchase and the sale.
    l.SetPrices("120", {MakePrice(day(2017, 6, 1), "EQ120", 100, "120"),
                        MakePrice(day(2018, 1, 31), "EQ120", 120, "120"),
                        MakePrice(day(2018, 2, 2), "EQ120", 500, "120")});
    // Dated on the grandfather day itself, which still counts, and lower than the 100 paid in the
    // cases below.
    l.SetPrices("80", {MakePrice(day(2018, 2, 1), "EQ80", 80, "80")});
    // 289 is both the latest and the largest index, the one the tests of a missing year expect as
    // the substitute.
    l.SetCIIs({{0, "2015-16", 254}, {0, "2016-17", 264}, {0, "2019-20", 289}});
  }
  Ledger l;
};

TEST_F(TaxRules, CalculatesGainTaxableGainAndTaxes) {
  // The expected rates are 15 % short and 10 % long for equity, 30 % and 20 % for debt. Exactly
  // 365 days, or 1095 for debt, is still short term. The grandfathered price replaces the cost
  // even when it is lower: EQ80 gives 10 * (150 - 80) = 700 taxable on a gain of 500. Units bought
  // on 1 February 2018 keep their cost, and a sale on that day is no longer exempt: 300 at 15 % is
  // 45. Debt bought up to 31 March 2001 is not indexed, so its 400 are taxed at 20 %.
  struct Case {
    const char* what;
    Commodity commodity;
    Time bought, sold;
    double quantity, purchasePrice, sellPrice;
    // In the order gain, taxable gain, short-term tax, long-term tax, for the whole quantity.
    Calculation want;
  } cases[] = {
      {"equity long term",
       commodity("EQ", "equity"),
       day(2020, 1, 1),
       day(2021, 1, 2),
       10,
       100,
       150,
       {500, 500, 0, 50}},
      {"equity short term",
       commodity("EQ", "equity"),
       day(2020, 1, 1),
       day(2020, 12, 31),
       10,
       100,
       150,
       {500, 500, 75, 0}},
      {"equity held exactly 365 days",
       commodity("EQ", "equity"),
       day(2021, 1, 1),
       day(2022, 1, 1),
       10,
       100,
       150,
       {500, 500, 75, 0}},
      {"equity grandfathered above cost",
       commodity("EQ120", "equity"),
       day(2017, 6, 1),
       day(2020, 6, 1),
       10,
       100,
       150,
       {500, 300, 0, 30}},
      {"equity grandfathered below cost",
       commodity("EQ80", "equity"),
       day(2017, 6, 1),
       day(2020, 6, 1),
       10,
       100,
       150,
       {500, 700, 0, 70}},
      {"equity bought on the grandfather day keeps its cost",
       commodity("EQ80", "equity"),
       day(2018, 2, 1),
       day(2020, 6, 1),
       10,
       100,
       150,
       {500, 500, 0, 50}},
      {"equity sold before the grandfather day",
       commodity("EQ120", "equity"),
       day(2017, 6, 1),
       day(2018, 1, 31),
       10,
       100,
       150,
       {500, 0, 0, 0}},
      {"equity sold on the grandfather day is taxed",
       commodity("EQ120", "equity"),
       day(2017, 6, 1),
       day(2018, 2, 1),
       10,
       100,
       150,
       {500, 300, 45, 0}},
      {"debt long term indexed",
       commodity("DEBT", "debt"),
       day(2015, 5, 1),
       day(2019, 6, 1),
       100,
       10,
       14,
       {400, 1400 - 100 * (10.0 * 289 / 254), 0, 0.2 * (1400 - 1000.0 * 289 / 254)}},
      {"debt held exactly 1095 days",
       commodity("DEBT", "debt"),
       day(2016, 5, 1),
       day(2016, 5, 1).AddDate(0, 0, 1095),
       100,
       10,
       14,
       {400, 400, 120, 0}},
      {"debt bought before indexing began",
       commodity("DEBT", "debt"),
       day(2000, 5, 1),
       day(2019, 6, 1),
       100,
       10,
       14,
       {400, 400, 0, 80}},
      {"debt bought on the indexing start day",
       commodity("DEBT", "debt"),
       day(2001, 3, 31),
       day(2019, 6, 1),
       100,
       10,
       14,
       {400, 400, 0, 80}},
      {"no tax category",
       commodity("EQ", ""),
       day(2020, 1, 1),
       day(2021, 1, 2),
       10,
       100,
       150,
       {500, 500, 0, 0}},
      {"not configured",
       Commodity{},
       day(2015, 5, 1),
       day(2019, 6, 1),
       10,
       100,
       150,
       {500, 500, 0, 0}},
      {"short-term equity loss",
       commodity("EQ", "equity"),
       day(2020, 1, 1),
       day(2020, 6, 1),
       10,
       100,
       80,
       {-200, -200, -30, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Calculation got = Calculate(l.snapshot(), c.bought, c.sold, c.quantity, c.purchasePrice,
                                c.sellPrice, c.commodity);
    EXPECT_NEAR(got.Gain, c.want.Gain, 1e-9);
    EXPECT_NEAR(got.TaxableGain, c.want.TaxableGain, 1e-9);
    EXPECT_NEAR(got.ShortTermTax, c.want.ShortTermTax, 1e-9);
    EXPECT_NEAR(got.LongTermTax, c.want.LongTermTax, 1e-9);
  }
}

TEST_F(TaxRules, DebtIndexingExample) {
  Calculation got = Calculate(l.snapshot(), day(2015, 5, 1), day(2019, 6, 1), 100, 10, 14,
                              commodity("DEBT", "debt"));
  // The cost of 1000 becomes 1000 * 289 / 254 = 1137.80. That leaves 262.20, and 20 % of it is
  // 52.44; the tolerance allows for the rounded figures.
  EXPECT_NEAR(got.TaxableGain, 262.2, 0.05);
  EXPECT_NEAR(got.LongTermTax, 52.4, 0.05);
  EXPECT_EQ(got.ShortTermTax, 0);
}

// The service writes 2001-02 where movra's label is 2001-2: a debt lot
// bought in each of those years is indexed from its own year's index, not
// from the latest one.
TEST_F(TaxRules, DebtBoughtInTheYearsWithASingleDigitLabelIsIndexedFromItsYear) {
  // Eight purchase years with distinct indices, so taking a neighbour's would change the result,
  // and 2024-25 for the sale.
  l.SetCIIs({{0, "2001-02", 100},
             {0, "2002-03", 105},
             {0, "2003-04", 109},
             {0, "2004-05", 113},
             {0, "2005-06", 117},
             {0, "2006-07", 122},
             {0, "2007-08", 129},
             {0, "2008-09", 137},
             {0, "2024-25", 363}});
  testing::CapturedLog log;
  const uint64_t indices[] = {100, 105, 109, 113, 117, 122, 129, 137};
  for (int year = 2001; year <= 2008; ++year) {
    SCOPED_TRACE(year);
    // 2 April lies just inside the financial year that begins in the given calendar year, and 3
    // June 2024 in 2024-25.
    Calculation got = Calculate(l.snapshot(), day(year, 4, 2), day(2024, 6, 3), 100, 10.20, 40,
                                commodity("DEBT", "debt"));
    // For 2001 the cost per unit is 10.20 * 363 / 100 = 37.026, so 100 units leave 297.40 taxable.
    // With the latest index on both sides the cost would stay 10.20 and the taxable gain 2980.
    double cost = 10.20 * 363 / double(indices[year - 2001]);
    EXPECT_NEAR(got.Gain, 100 * (40 - 10.20), 1e-9);
    EXPECT_NEAR(got.TaxableGain, 100 * (40 - cost), 1e-9);
    EXPECT_NEAR(got.LongTermTax, 0.20 * 100 * (40 - cost), 1e-9);
  }
  EXPECT_EQ(log.text(), "");  // every year found, none fell back
}

TEST_F(TaxRules, IndexOfAMissingYearFallsBackToTheLatest) {
  testing::CapturedLog log;
  // 2021-22 is not in the table: the largest index, 289, stands in for it.
  Calculation got = Calculate(l.snapshot(), day(2016, 5, 1), day(2021, 6, 1), 100, 10, 14,
                              commodity("DEBT", "debt"));
  // The purchase in 2016-17 has its own index, 264; only the sale year is replaced. The cost
  // becomes 1094.70 and the taxable gain 305.30.
  EXPECT_NEAR(got.TaxableGain, 1400 - 1000.0 * 289 / 264, 1e-9);
  EXPECT_NE(log.text().find("Cost Inflation Index not found for 2021-22"), std::string::npos);
}

TEST_F(TaxRules, ALookupWarnsOfAMissingYearOnce) {
  testing::CapturedLog log;
  // The lookup is shared by the three calls below, and that is what lets the warning appear once.
  IndexLookup indices(l.snapshot().ciis);
  for (int i = 0; i < 3; ++i) {
    Calculation got = Calculate(l.snapshot(), indices, day(2016, 5, 1), day(2021, 6, 1), 100, 10,
                                14, commodity("DEBT", "debt"));
    // The substitute index is used in every call, also in those that no longer warn.
    EXPECT_NEAR(got.TaxableGain, 1400 - 1000.0 * 289 / 264, 1e-9);
  }
  size_t first = log.text().find("Cost Inflation Index not found for 2021-22");
  ASSERT_NE(first, std::string::npos);
  // Searching from just past the first match finds a second warning for any year, not only for
  // 2021-22.
  EXPECT_EQ(log.text().find("Cost Inflation Index not found", first + 1), std::string::npos);
}

TEST_F(TaxRules, GrandfatheringACommodityWithoutPricesIsFatal) {
  try {
    // Bought before and sold after the grandfather day, so the calculation cannot do without a
    // price for it, and NOPRICE has none.
    Calculate(l.snapshot(), day(2017, 6, 1), day(2020, 6, 1), 10, 100, 150,
              commodity("NOPRICE", "equity"));
    // FAIL returns from the test. An exception of another type is not caught below and fails it as
    // well.
    FAIL() << "no failure";
  } catch (const movra::Error& e) {
    // The text names the commodity and how to get it a price.
    EXPECT_EQ(std::string(e.what()).rfind("Price not found NOPRICE: ", 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find("movra update"), std::string::npos);
  }
}

}  // namespace
}  // namespace movra::tax
