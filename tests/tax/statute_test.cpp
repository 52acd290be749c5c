/*
 * Checks the statute rules at three levels. CalculateStatute is run on every hand-worked sale from
 * the shared cases, with prices and indices taken from a ledger. FindRule, LongTermFrom,
 * ExemptionLimit and the rule table are checked directly, without one. TaxYears gets sums per
 * financial year and rule, and its set-off, carry-forward and exemption are followed from year to
 * year.
 */
#include "tax/statute.h"

#include <gtest/gtest.h>

#include "statute_cases.h"
#include "support/ledger.h"

namespace movra::tax {
namespace {

using testing::Ledger;

using namespace statute_cases;

// Prices and indices are loaded before a test takes its snapshot; grandfathered and indexed cases
// cannot be worked without them.
class Statute : public ::testing::Test {
 protected:
  void SetUp() override {
    StorePrices(l);
    l.SetCIIs(Indices());
  }
  Ledger l{kConfig};
};

TEST_F(Statute, EachSaleTakesTheRuleInForceOnItsDate) {
  IndexLookup indices(l.snapshot().ciis);
  for (const Sale& c : Sales()) {
    SCOPED_TRACE(c.what);
    StatuteCalculation got = CalculateStatute(l.snapshot(), indices, c.bought, c.sold, c.units(),
                                              c.buy, c.sell, fund(c.name(), c.category), 0.30);
    // Row is dereferenced on the next line, so a missing rule has to end the test here.
    ASSERT_NE(got.Row, nullptr);
    EXPECT_EQ(got.Row->ID, c.rule);
    // Gain stays the plain difference whatever the rule does to the cost: the sale of 1 April 2018
    // has a gain of 500 and a taxable gain of 300.
    EXPECT_NEAR(got.Tax.Gain, c.units() * (c.sell - c.buy), 1e-9);
    EXPECT_NEAR(got.Tax.TaxableGain, c.taxable, 1e-9);
    EXPECT_NEAR(got.Tax.ShortTermTax, c.shortTax, 1e-9);
    EXPECT_NEAR(got.Tax.LongTermTax, c.longTax, 1e-9);
  }
}

TEST_F(Statute, OtherCategoriesAndOldSalesAreOutsideTheTable) {
  IndexLookup indices(l.snapshot().ciis);
  auto hybrid = CalculateStatute(l.snapshot(), indices, day(2020, 1, 1), day(2022, 1, 1), 10, 100,
                                 150, fund("EQG", TaxCategory::None), 0.3);
  // Without a tax category there is no row and no tax, yet the full gain of 500 is still reported
  // as taxable.
  EXPECT_EQ(hybrid.Row, nullptr);
  EXPECT_EQ(hybrid.Tax.TaxableGain, 500);
  EXPECT_EQ(hybrid.Tax.ShortTermTax + hybrid.Tax.LongTermTax, 0);
  EXPECT_EQ(FindRule(kEquity, day(2003, 1, 1), day(2004, 9, 30)), nullptr);
}

TEST(StatuteDates, LongTermFromTheFirstDayTheRulesInForceAllow) {
  // Twelve months from 10 March 2025 end on 10 March 2026, which is still short term, so the
  // answer is the day after.
  EXPECT_EQ(LongTermFrom(kEquity, day(2025, 3, 10), day(2026, 1, 1)), day(2026, 3, 11));
  // Long term after 36 months until 22 July 2024, after 24 from the 23rd.
  EXPECT_EQ(LongTermFrom(kDebt, day(2022, 1, 10), day(2023, 6, 1)), day(2024, 7, 23));
  // Here the 36 months end on 10 January 2024, before the change. For the purchase of January 2022
  // they would run into 2025, but 24 months have already passed when the shorter period starts, so
  // its first day is the answer.
  EXPECT_EQ(LongTermFrom(kDebt, day(2021, 1, 10), day(2023, 6, 1)), day(2024, 1, 11));
  // Debt bought from April 2023 on never turns long term, which a zero Time expresses.
  EXPECT_TRUE(LongTermFrom(kDebt, day(2023, 5, 1), day(2024, 1, 1)).IsZero());
}

TEST(StatuteTable, EveryRowNamesItsSource) {
  for (const Rule& r : Rules()) {
    SCOPED_TRACE(std::string(r.ID));
    EXPECT_FALSE(r.Section.empty());
    EXPECT_FALSE(r.FinanceAct.empty());
    EXPECT_FALSE(r.Note.empty());
  }
  // The argument is the year in which the financial year begins: 2024 means 2024-25.
  EXPECT_EQ(ExemptionLimit(2017), 0);
  EXPECT_EQ(ExemptionLimit(2018), 100000);
  EXPECT_EQ(ExemptionLimit(2023), 100000);
  EXPECT_EQ(ExemptionLimit(2024), 125000);
}

// The reference points into year, which must outlive it. A missing rule throws with its name, so a
// test fails with a clear cause.
const YearCategory& category(const YearTax& year, const std::string& rule) {
  for (const auto& c : year.Categories)
    if (c.Rule == rule) return c;
  throw std::runtime_error("no category " + rule);
}

TEST(StatuteYears, SetsOffLossesCarriesThemForwardAndTakesTheExemption) {
  std::map<std::string, std::map<std::string, RowSums>> sums = {
      // A short-term loss that expires unused after 2018-19.
      {"2010-11", {{"equity-st-111a-15", {-1000, -1000}}}},
      // The short-term loss goes first to the slab-rate gain, then to the
      // long-term one; the exemption takes 1,00,000 of what is left.
      {"2019-20",
       {{"equity-lt-112a-10", {150000, 150000}},
        {"equity-st-111a-15", {-30000, -30000}},
        {"debt-st-slab-36m", {20000, 20000}}}},
      // A long-term loss cannot meet a short-term gain: carried forward.
      {"2020-21", {{"equity-lt-112a-10", {-50000, -50000}}, {"equity-st-111a-15", {10000, 10000}}}},
      // This year's loss first, then the one brought forward.
      {"2021-22", {{"equity-st-111a-15", {-5000, -5000}}, {"equity-lt-112a-10", {180000, 180000}}}},
      // One exemption of 1,25,000 for the whole year, the higher rate first.
      {"2024-25",
       {{"equity-lt-112a-10", {60000, 60000}}, {"equity-lt-112a-12.5", {100000, 100000}}}},
  };
  auto years = TaxYears(sums, 0.30);
  // Five years in, five out: the gaps between them are not filled. It also guards the at() calls
  // below.
  ASSERT_EQ(years.size(), 5u);

  const YearTax& y10 = years.at("2010-11");
  ASSERT_EQ(y10.CarriedForward.size(), 1u);
  // A loss can be used in the eight years after its own, so one from 2010-11 ends with 2018-19 and
  // is of no use in 2019-20.
  EXPECT_EQ(y10.CarriedForward[0].Until, "2018-19");
  EXPECT_EQ(y10.CarriedForward[0].Kind, Term::Short);
  EXPECT_EQ(y10.ExemptionLimit, 0);

  const YearTax& y19 = years.at("2019-20");
  EXPECT_EQ(y19.ShortTermLoss, 30000);
  EXPECT_EQ(category(y19, "debt-st-slab-36m").SetOff, 20000);
  EXPECT_EQ(category(y19, "debt-st-slab-36m").Tax, 0);
  // The loss of 30000 covers the 20000 of slab-rate gain and leaves 10000 for this one: 150000 -
  // 10000 - 100000 exempt = 40000, taxed at 10 %.
  EXPECT_EQ(category(y19, "equity-lt-112a-10").SetOff, 10000);
  EXPECT_EQ(category(y19, "equity-lt-112a-10").BroughtForward, 0);  // 2010-11's has expired
  EXPECT_EQ(category(y19, "equity-lt-112a-10").Exemption, 100000);
  EXPECT_EQ(category(y19, "equity-lt-112a-10").Taxed, 40000);
  EXPECT_DOUBLE_EQ(y19.LongTermTax, 4000);
  EXPECT_EQ(y19.ShortTermTax, 0);
  EXPECT_EQ(y19.ExemptionUsed, 100000);
  EXPECT_TRUE(y19.CarriedForward.empty());

  const YearTax& y20 = years.at("2020-21");
  EXPECT_EQ(y20.LongTermLoss, 50000);
  // The full 10000 is taxed at 15 % although the year also has a long-term loss of 50000.
  EXPECT_DOUBLE_EQ(y20.ShortTermTax, 1500);
  EXPECT_EQ(y20.ExemptionUsed, 0);
  ASSERT_EQ(y20.CarriedForward.size(), 1u);
  EXPECT_EQ(y20.CarriedForward[0].FY, "2020-21");
  EXPECT_EQ(y20.CarriedForward[0].Kind, Term::Long);
  EXPECT_EQ(y20.CarriedForward[0].Amount, 50000);
  EXPECT_EQ(y20.CarriedForward[0].Until, "2028-29");

  const YearTax& y21 = years.at("2021-22");
  const YearCategory& lt21 = category(y21, "equity-lt-112a-10");
  EXPECT_EQ(lt21.SetOff, 5000);
  EXPECT_EQ(lt21.BroughtForward, 50000);
  EXPECT_EQ(lt21.Exemption, 100000);
  // 180000 - 5000 - 50000 - 100000 = 25000. The loss brought forward is used up, so nothing is
  // carried on.
  EXPECT_EQ(lt21.Taxed, 25000);
  EXPECT_DOUBLE_EQ(y21.LongTermTax, 2500);
  EXPECT_TRUE(y21.CarriedForward.empty());

  const YearTax& y24 = years.at("2024-25");
  EXPECT_EQ(y24.ExemptionLimit, 125000);
  EXPECT_EQ(y24.ExemptionUsed, 125000);
  // The 12.5 % gain is exempted in full, and the remaining 25000 of the limit goes to the 10 %
  // gain: 35000 stay taxable, giving 3500.
  EXPECT_EQ(category(y24, "equity-lt-112a-12.5").Exemption, 100000);
  EXPECT_EQ(category(y24, "equity-lt-112a-10").Exemption, 25000);
  EXPECT_DOUBLE_EQ(y24.LongTermTax, 3500);
}

TEST(StatuteYears, ExemptGainsAndTheirLossesStayOutOfTheSetOff) {
  auto years = TaxYears(
      {{"2016-17", {{"equity-lt-10-38", {-5000, 0}}, {"equity-st-111a-15", {2000, 2000}}}}}, 0.3);
  const YearTax& y = years.at("2016-17");
  // The exempt row has a loss of 5000 but a second sum of 0, so it neither counts as a loss nor
  // reduces the short-term gain: 2000 at 15 % is 300.
  EXPECT_EQ(y.LongTermLoss, 0);
  EXPECT_DOUBLE_EQ(y.ShortTermTax, 300);
  EXPECT_TRUE(y.CarriedForward.empty());
}

}  // namespace
}  // namespace movra::tax
