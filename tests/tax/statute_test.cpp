#include "tax/statute.h"

#include <gtest/gtest.h>

#include "model/cii/cii.h"
#include "support/ledger_db.h"
#include "support/test_server.h"
#include "utils/calendar.h"

namespace movra::tax {
namespace {

using testing::LedgerDB;
using testing::MakePosting;
using testing::MakePrice;

Time day(int y, int m, int d) { return Time::Date(y, m, d); }

using config::TaxCategory;
constexpr TaxCategory kEquity = TaxCategory::Equity, kDebt = TaxCategory::Debt;

Commodity fund(const std::string& name, TaxCategory category) {
  return Commodity{name, config::CommodityType::MutualFund, name, 365, category};
}

class Statute : public ::testing::Test {
 protected:
  void SetUp() override {
    // 31 January 2018 is the day the Act values grandfathered units on; the
    // price of 1 February must not be taken.
    l.SetPrices("EQG", {MakePrice(day(2016, 6, 1), "EQG", 100, "EQG"),
                        MakePrice(day(2018, 1, 31), "EQG", 120, "EQG"),
                        MakePrice(day(2018, 2, 1), "EQG", 999, "EQG")});
    l.SetPrices("DEBT", {MakePrice(day(2001, 3, 30), "DEBT", 5, "DEBT")});
    model::cii::Migrate(l.db());
    model::cii::UpsertAll(l.db(), {{0, "2001-02", 100},
                                   {0, "2011-12", 184},
                                   {0, "2014-15", 240},
                                   {0, "2015-16", 254},
                                   {0, "2016-17", 264},
                                   {0, "2019-20", 289},
                                   {0, "2024-25", 363}});
    l.ResetCaches();
  }
  LedgerDB l{R"(default_currency: INR
tax_rules: statute
slab_rate: 30
commodities:
  - {name: EQG, type: mutualfund, code: EQG, tax_category: equity}
  - {name: DEBT, type: mutualfund, code: DEBT, tax_category: debt}
)"};
};

// Worked by hand from the Act: 10 units of equity at 100 sold at 150, 100
// units of debt at 10 sold at 14 unless the case says otherwise; slab 30 %.
TEST_F(Statute, EachSaleTakesTheRuleInForceOnItsDate) {
  struct Case {
    const char* what;
    TaxCategory category;
    Time bought, sold;
    double buy, sell;
    const char* rule;
    double taxable, shortTax, longTax;
  } cases[] = {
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
  IndexLookup indices(l.snapshot().ciis);
  std::vector<Posting> journal;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    bool equity = c.category == kEquity;
    double units = equity ? 10 : 100;
    std::string name = equity ? "EQG" : "DEBT", account = "Assets:Case" + std::to_string(i);
    StatuteCalculation got = CalculateStatute(l.snapshot(), indices, c.bought, c.sold, units, c.buy,
                                              c.sell, fund(name, c.category), 0.30);
    ASSERT_NE(got.Row, nullptr);
    EXPECT_EQ(got.Row->ID, c.rule);
    EXPECT_NEAR(got.Tax.Gain, units * (c.sell - c.buy), 1e-9);
    EXPECT_NEAR(got.Tax.TaxableGain, c.taxable, 1e-9);
    EXPECT_NEAR(got.Tax.ShortTermTax, c.shortTax, 1e-9);
    EXPECT_NEAR(got.Tax.LongTermTax, c.longTax, 1e-9);
    journal.push_back(MakePosting(c.bought, account, name, units, units * c.buy));
    journal.push_back(MakePosting(c.sold, account, name, -units, -units * c.sell));
  }

  // The same sales, each in an account of its own, through the route.
  l.SetPostings(journal);
  l.ResetCaches();
  testing::TestServer server(l.store());
  auto answer = server.GetJSON("/api/capital_gains");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    std::string account = "Assets:Case" + std::to_string(i), fy = utils::FY(c.sold);
    const auto& pair =
        answer["capital_gains"][account.c_str()]["fy"][fy.c_str()]["posting_pairs"][0];
    EXPECT_EQ(std::string(pair["rule"].GetString()), c.rule);
    EXPECT_NEAR(pair["taxable_gain"].GetDouble(), c.taxable, 1e-9);
    EXPECT_NEAR(pair["short_term_tax"].GetDouble(), c.shortTax, 1e-9);
    EXPECT_NEAR(pair["long_term_tax"].GetDouble(), c.longTax, 1e-9);
  }
}

TEST_F(Statute, OtherCategoriesAndOldSalesAreOutsideTheTable) {
  IndexLookup indices(l.snapshot().ciis);
  auto hybrid = CalculateStatute(l.snapshot(), indices, day(2020, 1, 1), day(2022, 1, 1), 10, 100,
                                 150, fund("EQG", TaxCategory::None), 0.3);
  EXPECT_EQ(hybrid.Row, nullptr);
  EXPECT_EQ(hybrid.Tax.TaxableGain, 500);
  EXPECT_EQ(hybrid.Tax.ShortTermTax + hybrid.Tax.LongTermTax, 0);
  EXPECT_EQ(FindRule(kEquity, day(2003, 1, 1), day(2004, 9, 30)), nullptr);
}

TEST(StatuteDates, LongTermFromTheFirstDayTheRulesInForceAllow) {
  EXPECT_EQ(LongTermFrom(kEquity, day(2025, 3, 10), day(2026, 1, 1)), day(2026, 3, 11));
  // Long term after 36 months until 22 July 2024, after 24 from the 23rd.
  EXPECT_EQ(LongTermFrom(kDebt, day(2022, 1, 10), day(2023, 6, 1)), day(2024, 7, 23));
  EXPECT_EQ(LongTermFrom(kDebt, day(2021, 1, 10), day(2023, 6, 1)), day(2024, 1, 11));
  EXPECT_TRUE(LongTermFrom(kDebt, day(2023, 5, 1), day(2024, 1, 1)).IsZero());
}

TEST(StatuteTable, EveryRowNamesItsSource) {
  for (const Rule& r : Rules()) {
    SCOPED_TRACE(std::string(r.ID));
    EXPECT_FALSE(r.Section.empty());
    EXPECT_FALSE(r.FinanceAct.empty());
    EXPECT_FALSE(r.Note.empty());
  }
  EXPECT_EQ(ExemptionLimit(2017), 0);
  EXPECT_EQ(ExemptionLimit(2018), 100000);
  EXPECT_EQ(ExemptionLimit(2023), 100000);
  EXPECT_EQ(ExemptionLimit(2024), 125000);
}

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
  ASSERT_EQ(years.size(), 5u);

  const YearTax& y10 = years.at("2010-11");
  ASSERT_EQ(y10.CarriedForward.size(), 1u);
  EXPECT_EQ(y10.CarriedForward[0].Until, "2018-19");
  EXPECT_EQ(y10.CarriedForward[0].Kind, Term::Short);
  EXPECT_EQ(y10.ExemptionLimit, 0);

  const YearTax& y19 = years.at("2019-20");
  EXPECT_EQ(y19.ShortTermLoss, 30000);
  EXPECT_EQ(category(y19, "debt-st-slab-36m").SetOff, 20000);
  EXPECT_EQ(category(y19, "debt-st-slab-36m").Tax, 0);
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
  EXPECT_EQ(lt21.Taxed, 25000);
  EXPECT_DOUBLE_EQ(y21.LongTermTax, 2500);
  EXPECT_TRUE(y21.CarriedForward.empty());

  const YearTax& y24 = years.at("2024-25");
  EXPECT_EQ(y24.ExemptionLimit, 125000);
  EXPECT_EQ(y24.ExemptionUsed, 125000);
  EXPECT_EQ(category(y24, "equity-lt-112a-12.5").Exemption, 100000);
  EXPECT_EQ(category(y24, "equity-lt-112a-10").Exemption, 25000);
  EXPECT_DOUBLE_EQ(y24.LongTermTax, 3500);
}

TEST(StatuteYears, ExemptGainsAndTheirLossesStayOutOfTheSetOff) {
  auto years = TaxYears(
      {{"2016-17", {{"equity-lt-10-38", {-5000, 0}}, {"equity-st-111a-15", {2000, 2000}}}}}, 0.3);
  const YearTax& y = years.at("2016-17");
  EXPECT_EQ(y.LongTermLoss, 0);
  EXPECT_DOUBLE_EQ(y.ShortTermTax, 300);
  EXPECT_TRUE(y.CarriedForward.empty());
}

}  // namespace
}  // namespace movra::tax
