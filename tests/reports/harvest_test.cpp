/*
 * Checks which purchase lots GetHarvest offers for selling once they have been held longer than
 * their commodity's harvest period, and what gain and taxable gain each would bring. The fixture
 * loads prices, cost inflation indexes and postings before each test and fixes the current date,
 * so that holding periods and prices stay the same whenever the tests run. One test examines the
 * selection and the figures, the other the JSON for an account without harvestable lots and for
 * one without a known price.
 */
#include "reports/harvest.h"

#include <gtest/gtest.h>

#include "model/cii/cii.h"
#include "reports/capital_gains.h"
#include "support/captured_log.h"
#include "support/ledger.h"

namespace movra::reports {
namespace {

using testing::Ledger;
using testing::MakePosting;
using testing::MakePrice;

// NEVER has a harvest period of 0 and BACKWARDS a negative one, and neither is reported. GOLD has
// neither a type nor a tax category and still is, so here a positive period is what qualifies a
// commodity, unlike in the capital gains report.
constexpr const char* kConfig = R"(default_currency: INR
commodities:
  - name: EQF
    type: mutualfund
    code: 1
    harvest: 365
    tax_category: equity
  - name: DEBTF
    type: mutualfund
    code: 2
    harvest: 1095
    tax_category: debt
  - name: GOLD
    harvest: 30
  - name: LATE
    type: mutualfund
    code: 4
    harvest: 10
    tax_category: equity
  - name: NEVER
    type: mutualfund
    code: 5
    harvest: 0
    tax_category: equity
  - name: BACKWARDS
    type: mutualfund
    code: 6
    harvest: -5
)";

Time day(int y, int m, int d) { return Time::Date(y, m, d); }

// The argument's type selects the WriteJSON overload, so a single account can be printed without
// the report around it.
template <class T>
std::string json(const T& value) {
  std::string out;
  EXPECT_TRUE(json::Serialize(out, [&](json::Writer& w) { return WriteJSON(w, value); }));
  return out;
}

class HarvestReport : public ::testing::Test {
 protected:
  void SetUp() override {
    // The earlier EQF price is the one used for grandfathering, and the later one, a day before
    // now, is the current price.
    l.SetPrices("1", {MakePrice(day(2018, 1, 31), "EQF", 50, "1"),
                      MakePrice(day(2024, 6, 14), "EQF", 200, "1")});
    l.SetPrices("2", {MakePrice(day(2024, 6, 1), "DEBTF", 30, "2")});
    // This price lies in the future as seen from now, so LATE counts as having no price.
    l.SetPrices("4", {MakePrice(day(2025, 1, 1), "LATE", 70, "4")});
    // The debt lot of May 2015 falls in 2015-16 and now falls in 2024-25, so these two indexes are
    // the ones its calculation needs.
    l.SetCIIs({{0, "2015-16", 254}, {0, "2024-25", 363}});
    l.SetPostings({
        MakePosting(day(2017, 6, 1), "Assets:Equity:EQF", "EQF", 10, 400),
        MakePosting(day(2020, 1, 1), "Assets:Equity:EQF", "EQF", -4, -400),
        MakePosting(day(2023, 6, 15), "Assets:Equity:EQF", "EQF", 2, 300),
        // 2023-06-16 is 365 calendar days before now (2024 is a leap year):
        // the cut-off itself, so not harvestable.
        MakePosting(day(2023, 6, 16), "Assets:Equity:EQF", "EQF", 1, 150),
        MakePosting(day(2015, 5, 1), "Assets:Debt:DEBTF", "DEBTF", 100, 1000),
        MakePosting(day(2024, 1, 1), "Assets:Gold", "GOLD", 1, 5000),
        MakePosting(day(2024, 5, 1), "Assets:Gold", "GOLD", 1, 6000),
        MakePosting(day(2024, 6, 1), "Assets:Equity:New", "EQF", 1, 190),
        MakePosting(day(2024, 1, 1), "Assets:Equity:LATE", "LATE", 2, 100),
        MakePosting(day(2020, 1, 1), "Assets:Equity:NEVER", "NEVER", 1, 10),
        MakePosting(day(2020, 1, 1), "Assets:Equity:BACKWARDS", "BACKWARDS", 1, 10),
        MakePosting(day(2020, 1, 1), "Expenses:EQF", "EQF", 1, 10),
    });
  }
  Ledger l{kConfig};
  // Everything is measured from this date; with the real time the youngest lots would pass their
  // cut-off and the counts would change.
  const Time now = day(2024, 6, 15);
};

TEST_F(HarvestReport, SelectsLotsHeldLongerThanTheHarvestPeriod) {
  Harvest harvest = GetHarvest(l.snapshot(), now);
  std::vector<std::string> accounts;
  for (const auto& [account, h] : harvest.ByAccount) accounts.push_back(account);
  // Besides NEVER and BACKWARDS, the expense account is left out although it holds EQF.
  EXPECT_EQ(accounts,
            (std::vector<std::string>{"Assets:Debt:DEBTF", "Assets:Equity:EQF",
                                      "Assets:Equity:LATE", "Assets:Equity:New", "Assets:Gold"}));

  // The sale used 4 of the oldest lot's units; its 6 units predate the
  // grandfathering, so their taxable gain is measured from 50, not from 40.
  const Harvestable& eq = harvest.ByAccount.at("Assets:Equity:EQF");
  // The lots left are 6, 2 and 1 units, 9 in total. The last one sits on the cut-off, which leaves
  // 8.
  EXPECT_EQ(eq.TotalUnits, 9);
  EXPECT_EQ(eq.HarvestableUnits, 8);
  EXPECT_EQ(eq.CurrentUnitPrice, 200);
  EXPECT_EQ(eq.CurrentUnitDate, day(2024, 6, 14));
  EXPECT_EQ(eq.GrandfatherUnitPrice, 50);
  ASSERT_EQ(eq.HarvestBreakdown.size(), 2u);
  EXPECT_EQ(eq.HarvestBreakdown[0].PurchaseDate, day(2017, 6, 1));
  EXPECT_EQ(eq.HarvestBreakdown[0].Units, 6);
  // The cost left in a partly sold lot is in proportion to its units: 400 * 6 / 10 = 240.
  EXPECT_DOUBLE_EQ(eq.HarvestBreakdown[0].PurchasePrice, 240);
  EXPECT_DOUBLE_EQ(eq.HarvestBreakdown[0].PurchaseUnitPrice, 40);
  EXPECT_EQ(eq.HarvestBreakdown[0].CurrentPrice, 1200);
  EXPECT_DOUBLE_EQ(eq.HarvestBreakdown[0].UnrealizedGain, 960);
  // At the current price the 6 units are worth 1200. Less 6 * 50 = 300 that makes 900, against an
  // actual gain of 1200 - 240 = 960.
  EXPECT_DOUBLE_EQ(eq.HarvestBreakdown[0].TaxableUnrealizedGain, 900);
  EXPECT_EQ(eq.HarvestBreakdown[1].PurchaseDate, day(2023, 6, 15));
  // A lot bought after the grandfathering date is measured from its own cost: 2 * 200 - 300 = 100.
  EXPECT_DOUBLE_EQ(eq.HarvestBreakdown[1].TaxableUnrealizedGain, 100);
  EXPECT_DOUBLE_EQ(eq.UnrealizedGain, 1060);
  EXPECT_DOUBLE_EQ(eq.TaxableUnrealizedGain, 1000);

  // Debt is indexed from the lot's year to the current one.
  const Harvestable& debt = harvest.ByAccount.at("Assets:Debt:DEBTF");
  ASSERT_EQ(debt.HarvestBreakdown.size(), 1u);
  EXPECT_EQ(debt.GrandfatherUnitPrice, 0);
  EXPECT_DOUBLE_EQ(debt.UnrealizedGain, 2000);
  // The cost of 1000 is scaled by 363 / 254 to about 1429.13, so of the 2000 gained only about
  // 1570.87 is taxable.
  EXPECT_DOUBLE_EQ(debt.TaxableUnrealizedGain, 3000 - 363.0 * 1000 / 254);

  // No tax category: the taxable gain is the gain; prices from the postings.
  const Harvestable& gold = harvest.ByAccount.at("Assets:Gold");
  // No prices are loaded for GOLD, so the latest posting sets the unit price. Both lots are older
  // than 30 days, and 2 * 6000 - 11000 = 1000.
  EXPECT_EQ(gold.CurrentUnitPrice, 6000);
  EXPECT_EQ(gold.HarvestableUnits, 2);
  EXPECT_EQ(gold.UnrealizedGain, 1000);
  EXPECT_EQ(gold.TaxableUnrealizedGain, 1000);
}

TEST_F(HarvestReport, WritesEmptyBreakdownsAndTheZeroTimeWithoutAPrice) {
  Harvest harvest = GetHarvest(l.snapshot(), now);
  // A lot bought two weeks ago is not harvestable, but its account is still listed with its units
  // and prices. The breakdown is an empty list, not null.
  EXPECT_EQ(json(harvest.ByAccount.at("Assets:Equity:New")),
            R"({"account":"Assets:Equity:New","tax_category":"equity","total_units":1.0,)"
            R"("harvestable_units":0.0,"unrealized_gain":0.0,"taxable_unrealized_gain":0.0,)"
            R"("harvest_breakdown":[],"current_unit_price":200.0,"grandfather_unit_price":50.0,)"
            R"("current_unit_date":"2024-06-14T00:00:00Z"})");
  // Without a price the current value is 0, so the full cost of 100 shows up as a loss, and the
  // price date is the zero time in year 1.
  EXPECT_EQ(json(harvest.ByAccount.at("Assets:Equity:LATE")),
            R"({"account":"Assets:Equity:LATE","tax_category":"equity","total_units":2.0,)"
            R"("harvestable_units":2.0,"unrealized_gain":-100.0,)"
            R"("taxable_unrealized_gain":-100.0,"harvest_breakdown":[{"units":2.0,)"
            R"("purchase_date":"2024-01-01T00:00:00Z","purchase_price":100.0,)"
            R"("current_price":0.0,"purchase_unit_price":50.0,"unrealized_gain":-100.0,)"
            R"("taxable_unrealized_gain":-100.0}],"current_unit_price":0.0,)"
            R"("grandfather_unit_price":0.0,"current_unit_date":"0001-01-01T00:00:00Z"})");
}

}  // namespace
}  // namespace movra::reports
