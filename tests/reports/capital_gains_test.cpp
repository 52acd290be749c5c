/*
 * Runs GetCapitalGains on small ledgers and checks the gains and tax it reports per account and
 * financial year, together with the JSON that WriteJSON makes of them. A test loads postings into
 * a Ledger, takes a snapshot, and compares either the returned structures or the whole JSON text.
 * Which accounts appear depends on the commodity settings as much as on the postings, so the
 * config and the expected values have to change together.
 */
#include "reports/capital_gains.h"

#include <gtest/gtest.h>

#include "support/ledger.h"

namespace movra::reports {
namespace {

using testing::Ledger;
using testing::MakePosting;

// EQF and DEBTF are mutual funds with a tax category, the combination that gets an account into
// the report. STK has a category but is a stock, and HYB is a fund without a category, so each of
// them fails exactly one of the two conditions.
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
    tax_category: debt
  - name: STK
    type: stock
    code: STK.NS
    tax_category: equity
  - name: HYB
    type: mutualfund
    code: 3
)";

Time day(int y, int m, int d) { return Time::Date(y, m, d); }

// The function may share its name with the json namespace because a name in front of :: is looked
// up among namespaces and types only. A failed write is recorded here without ending the test, and
// the caller's comparison then runs on whatever text was produced.
std::string json(const CapitalGains& gains) {
  std::string out;
  EXPECT_TRUE(json::Serialize(out, [&](json::Writer& w) { return WriteJSON(w, gains); }));
  return out;
}

class CapitalGainsReport : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so postings set in one test never reach
  // the next.
  Ledger l{kConfig};
};

TEST_F(CapitalGainsReport, PairsSalesWithLotsFirstInFirstOutPerFinancialYear) {
  l.SetPostings({
      MakePosting(day(2021, 1, 10), "Assets:Equity:EQF", "EQF", 10, 1000),
      MakePosting(day(2021, 2, 10), "Assets:Equity:EQF", "EQF", 10, 1200),
      // 31 March closes 2021-22; 1 April opens 2022-23.
      MakePosting(day(2022, 3, 31), "Assets:Equity:EQF", "EQF", -15, -2250),
      MakePosting(day(2022, 4, 1), "Assets:Equity:EQF", "EQF", -10, -1600),
      MakePosting(day(2022, 4, 1), "Assets:Checking", "INR", 1600, 1600),
      MakePosting(day(2021, 1, 10), "Assets:Equity:Idle", "EQF", 3, 300),
      MakePosting(day(2022, 1, 10), "Assets:Equity:STK", "STK", 5, 500),
      MakePosting(day(2022, 2, 10), "Assets:Equity:STK", "STK", -5, -600),
      MakePosting(day(2022, 1, 10), "Assets:Hybrid", "HYB", 5, 500),
      MakePosting(day(2022, 2, 10), "Assets:Hybrid", "HYB", -5, -600),
  });
  // The current time is passed although the expected values are fixed, so the result for these
  // past sales must not change as time goes by.
  CapitalGains gains = GetCapitalGains(l.snapshot(), Time::Now());
  // Only the EQF and Idle accounts remain: STK, HYB and the INR side of the sale are left out,
  // although STK and HYB also have a purchase and a sale.
  ASSERT_EQ(gains.ByAccount.size(), 2u);
  // An account that has bought but never sold is still listed, with no financial year under it.
  EXPECT_TRUE(gains.ByAccount.at("Assets:Equity:Idle").FY.empty());

  const CapitalGain& eq = gains.ByAccount.at("Assets:Equity:EQF");
  EXPECT_EQ(eq.TaxCategory, "equity");
  ASSERT_EQ(eq.FY.size(), 2u);

  const FYCapitalGain& first = eq.FY.at("2021-22");
  // The sale of 15 units for 2250 is 150 a unit. Ten units come from the first lot, 1500 - 1000 =
  // 500, and five from the second, 750 - 600 = 150.
  EXPECT_DOUBLE_EQ(first.Gain, 500 + 150);
  EXPECT_DOUBLE_EQ(first.TaxableGain, 650);
  // Both lots were held for more than the 365 days set for EQF, so the whole gain is long term and
  // taxed at 10%: 650 gives 65.
  EXPECT_DOUBLE_EQ(first.LongTermTax, 65);
  EXPECT_EQ(first.ShortTermTax, 0);
  EXPECT_EQ(first.Units, 15);
  EXPECT_DOUBLE_EQ(first.PurchasePrice, 1000 + 600);
  EXPECT_EQ(first.SellPrice, 2250);
  ASSERT_EQ(first.PostingPairs.size(), 2u);
  EXPECT_EQ(first.PostingPairs[0].Purchase.Date, day(2021, 1, 10));
  EXPECT_EQ(first.PostingPairs[0].Purchase.Quantity, 10);
  EXPECT_EQ(first.PostingPairs[0].Sell.Quantity, -10);
  // A sale that spans two lots is split in proportion to units, and its parts keep the negative
  // sign of a sale: -2250 * 10 / 15 = -1500.
  EXPECT_DOUBLE_EQ(first.PostingPairs[0].Sell.Amount, -1500);
  EXPECT_EQ(first.PostingPairs[1].Purchase.Date, day(2021, 2, 10));
  EXPECT_EQ(first.PostingPairs[1].Purchase.Quantity, 5);
  EXPECT_DOUBLE_EQ(first.PostingPairs[1].Purchase.Amount, 600);
  EXPECT_DOUBLE_EQ(first.PostingPairs[1].Gain, 150);

  // The rest of the second lot (5 units, cost 600) meets a sale of 10: the
  // other 5 units are sold but unmatched.
  const FYCapitalGain& second = eq.FY.at("2022-23");
  // Units and SellPrice count the full sale of 10, while PurchasePrice and Gain cover only the 5
  // units that found a lot.
  EXPECT_EQ(second.Units, 10);
  EXPECT_EQ(second.SellPrice, 1600);
  EXPECT_DOUBLE_EQ(second.PurchasePrice, 600);
  EXPECT_DOUBLE_EQ(second.Gain, 800 - 600);
  // The matched half of the sale brings in 800, and 10% of the gain of 200 is 20.
  EXPECT_DOUBLE_EQ(second.LongTermTax, 20);
  ASSERT_EQ(second.PostingPairs.size(), 1u);
  EXPECT_EQ(second.PostingPairs[0].Sell.Quantity, -5);
  EXPECT_DOUBLE_EQ(second.PostingPairs[0].Sell.Amount, -800);
}

TEST_F(CapitalGainsReport, WritesPairsAsPostingsAndNullWithoutPairs) {
  l.SetPostings({
      // Stored before the purchase of the same day; the query puts the
      // purchase (larger amount) first, so the sale can use it.
      MakePosting(day(2022, 6, 1), "Assets:Debt:DEBTF", "DEBTF", -50, -550, "Sell"),
      MakePosting(day(2022, 6, 1), "Assets:Debt:DEBTF", "DEBTF", 100, 1000, "Buy"),
      // Nothing to sell from.
      MakePosting(day(2023, 5, 1), "Assets:Equity:Short", "EQF", -5, -500, "Sell"),
  });
  // Half of the purchase is used, so its amount is written as 500, not 1000. The gain of 550 - 500
  // = 50 is short term and taxed at 30%, which gives 15. The ids 2 and 1 show that both postings
  // keep their stored identity although they are processed in the opposite order.
  EXPECT_EQ(json(GetCapitalGains(l.snapshot(), Time::Now())),
            R"({"capital_gains":{)"
            R"("Assets:Debt:DEBTF":{"account":"Assets:Debt:DEBTF","tax_category":"debt","fy":{)"
            R"("2022-23":{"gain":50.0,"taxable_gain":50.0,"short_term_tax":15.0,)"
            R"("long_term_tax":0.0,"units":50.0,"purchase_price":500.0,"sell_price":550.0,)"
            R"("posting_pairs":[{"purchase":{"id":2,"transaction_id":"",)"
            R"("date":"2022-06-01T00:00:00Z","payee":"Buy","account":"Assets:Debt:DEBTF",)"
            R"("commodity":"DEBTF","quantity":50.0,"amount":500.0,"market_amount":0.0},)"
            R"("sell":{"id":1,"transaction_id":"","date":"2022-06-01T00:00:00Z","payee":"Sell",)"
            R"("account":"Assets:Debt:DEBTF","commodity":"DEBTF","quantity":-50.0,)"
            R"("amount":-550.0,"market_amount":0.0},"gain":50.0,"taxable_gain":50.0,)"
            R"("short_term_tax":15.0,"long_term_tax":0.0}]}}},)"
            R"("Assets:Equity:Short":{"account":"Assets:Equity:Short","tax_category":"equity",)"
            R"("fy":{"2023-24":{"gain":0.0,"taxable_gain":0.0,"short_term_tax":0.0,)"
            R"("long_term_tax":0.0,"units":5.0,"purchase_price":0.0,"sell_price":500.0,)"
            R"("posting_pairs":null}}}}})");
}

TEST(CapitalGainsReportConfig, NoQualifyingCommodityGivesAnEmptyObject) {
  Ledger l(
      "default_currency: INR\ncommodities:\n  - name: STK\n    type: stock\n    code: STK.NS\n"
      "    tax_category: equity\n");
  // The sale alone would produce a year with units and a sell price, as the Short account does
  // above, but a stock is filtered out first. The result is an empty object, not null.
  l.SetPostings({MakePosting(day(2022, 1, 10), "Assets:Equity:STK", "STK", -5, -600)});
  EXPECT_EQ(json(GetCapitalGains(l.snapshot(), Time::Now())), R"({"capital_gains":{}})");
}

}  // namespace
}  // namespace movra::reports
