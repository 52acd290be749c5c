// The capital-gains and harvest routes under `tax_rules: statute`, against
// sales worked out by hand; the flat rules' answers carry nothing new.
#include <gtest/gtest.h>

#include <cstdio>

#include "model/cii/cii.h"
#include "reports/report_fixture.h"
#include "support/ledger_db.h"
#include "support/test_server.h"
#include "utils/calendar.h"

namespace movra::reports {
namespace {

using testing::DaysAgo;
using testing::LedgerDB;
using testing::MakePosting;
using testing::MakePrice;
using testing::MemberNames;
using testing::TestServer;
using testing::Today;

using Members = std::vector<std::string>;

// Both rule sets share the same commodities, so a difference between their answers comes from the
// two lines added at the end. The slab rate is given in percent here, and the route answers it as
// the fraction 0.3.
std::string config(bool statute) {
  return std::string(R"(default_currency: INR
commodities:
  - name: EQG
    type: mutualfund
    code: EQG
    harvest: 365
    tax_category: equity
  - name: DEBT
    type: mutualfund
    code: DEBT
    tax_category: debt
)") + (statute ? "tax_rules: statute\nslab_rate: 30\n" : "");
}

Time day(int y, int m, int d) { return Time::Date(y, m, d); }

// Writes a day as the routes do, at midnight with a literal Z. A four-digit year gives 20
// characters, well within the buffer.
std::string dateText(const Time& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT00:00:00Z", t.Year(), t.Month(), t.Day());
  return text;
}

// Fills the ledger used under both rule sets, so their answers can be compared sale by sale. The
// sales lie in fixed past years, which keeps the expected figures independent of the day the test
// runs.
void fill(LedgerDB& l) {
  l.SetPostings({
      // 2019-20: a long-term gain of 300 from the 31 January 2018 value
      // (120), a short-term debt gain of 400 (36 months exactly) and a
      // short-term equity loss of 500, which takes the debt gain and 100 of
      // the long-term one; the exemption takes the other 200.
      MakePosting(day(2016, 6, 1), "Assets:Equity:EQG", "EQG", 10, 1000),
      MakePosting(day(2019, 6, 1), "Assets:Equity:EQG", "EQG", -10, -1500),
      MakePosting(day(2016, 6, 1), "Assets:Debt:DEBT", "DEBT", 100, 1000),
      MakePosting(day(2019, 6, 1), "Assets:Debt:DEBT", "DEBT", -100, -1400),
      MakePosting(day(2019, 1, 1), "Assets:Equity:Other", "EQG", 10, 1500),
      MakePosting(day(2019, 7, 1), "Assets:Equity:Other", "EQG", -10, -1000),
      // 2020-21: a long-term loss of 500 cannot meet the short-term debt
      // gain of 400 (30 %): carried forward eight years.
      MakePosting(day(2019, 8, 1), "Assets:Equity:Other", "EQG", 10, 2000),
      MakePosting(day(2020, 9, 1), "Assets:Equity:Other", "EQG", -10, -1500),
      MakePosting(day(2020, 4, 1), "Assets:Debt:DEBT", "DEBT", 100, 1000),
      MakePosting(day(2020, 10, 1), "Assets:Debt:DEBT", "DEBT", -100, -1400),
  });
  // The two prices are set apart on purpose, to show which day a rule set takes. Ten units at 120
  // give a cost of 1200 and a gain of 1500 - 1200 = 300; at 80 they give 800 and a gain of 700.
  l.SetPrices("EQG", {MakePrice(day(2018, 1, 31), "EQG", 120, "EQG"),
                      MakePrice(day(2018, 2, 1), "EQG", 80, "EQG")});
  model::cii::Migrate(l.db());
  model::cii::UpsertAll(l.db(), {{0, "2016-17", 264}, {0, "2019-20", 289}, {0, "2020-21", 301}});
  // The indices went straight into the database, so cached values are dropped before a server
  // reads the ledger.
  l.ResetCaches();
}

// Follows two years through the set-off: in 2019-20 the loss is used up, in 2020-21 it cannot be
// used and is carried forward.
TEST(StatuteRoutes, CapitalGainsPerYearWithSetOffAndCarryForward) {
  LedgerDB l(config(true));
  fill(l);
  TestServer server(l.store());
  auto answer = server.GetJSON("/api/capital_gains");
  EXPECT_EQ(MemberNames(answer), (Members{"capital_gains", "rules", "years"}));
  EXPECT_EQ(std::string(answer["rules"]["name"].GetString()), "statute");
  EXPECT_DOUBLE_EQ(answer["rules"]["slab_rate"].GetDouble(), 0.3);

  const auto& pairs =
      answer["capital_gains"]["Assets:Equity:EQG"]["fy"]["2019-20"]["posting_pairs"];
  ASSERT_EQ(pairs.Size(), 1u);
  EXPECT_EQ(std::string(pairs[0]["rule"].GetString()), "equity-lt-112a-10");
  EXPECT_DOUBLE_EQ(pairs[0]["taxable_gain"].GetDouble(), 300);

  const auto& y19 = answer["years"]["2019-20"];
  EXPECT_DOUBLE_EQ(y19["short_term_loss"].GetDouble(), 500);
  // Of the long-term gain of 300 the loss takes 100, and the exemption is used for the remaining
  // 200 only, not for the full 300.
  EXPECT_DOUBLE_EQ(y19["exemption_used"].GetDouble(), 200);
  EXPECT_DOUBLE_EQ(y19["exemption_limit"].GetDouble(), 100000);
  EXPECT_DOUBLE_EQ(y19["short_term_tax"].GetDouble(), 0);
  EXPECT_DOUBLE_EQ(y19["long_term_tax"].GetDouble(), 0);
  // Gathered by rule, so the comparison does not depend on the order in which the route lists the
  // categories.
  std::map<std::string, double> setOff;
  for (const auto& c : y19["categories"].GetArray())
    setOff[c["rule"].GetString()] = c["set_off"].GetDouble();
  // The amounts set off, 400 + 100, add up to the short-term loss of 500. The equity short-term
  // category is the source of that loss and has nothing set off against it.
  EXPECT_EQ(setOff,
            (std::map<std::string, double>{
                {"debt-st-slab-36m", 400}, {"equity-lt-112a-10", 100}, {"equity-st-111a-15", 0}}));
  // The loss of 500 was used up within the year, so nothing is left to carry.
  EXPECT_TRUE(y19["carried_forward"].Empty());

  const auto& y20 = answer["years"]["2020-21"];
  EXPECT_DOUBLE_EQ(y20["long_term_loss"].GetDouble(), 500);
  // 30 % of the debt gain of 400 is 120; the long-term loss of the same year does not reduce it.
  EXPECT_DOUBLE_EQ(y20["short_term_tax"].GetDouble(), 120);
  ASSERT_EQ(y20["carried_forward"].Size(), 1u);
  const auto& loss = y20["carried_forward"][0];
  EXPECT_EQ(std::string(loss["fy"].GetString()), "2020-21");
  EXPECT_EQ(std::string(loss["term"].GetString()), "long");
  EXPECT_DOUBLE_EQ(loss["amount"].GetDouble(), 500);
  // The loss arose in 2020-21 and may be used for eight years after it, so the last one is
  // 2028-29.
  EXPECT_EQ(std::string(loss["until"].GetString()), "2028-29");
}

// The same ledger without the statute setting. The answers must not gain members such as "rules",
// "years" or "plan", which existing clients do not expect.
TEST(StatuteRoutes, TheFlatRulesAnswerAsBefore) {
  LedgerDB l(config(false));
  fill(l);
  TestServer server(l.store());
  auto gains = server.GetJSON("/api/capital_gains");
  EXPECT_EQ(MemberNames(gains), Members{"capital_gains"});
  // The same sale that has a taxable gain of 300 under the statute.
  const auto& pair =
      gains["capital_gains"]["Assets:Equity:EQG"]["fy"]["2019-20"]["posting_pairs"][0];
  EXPECT_FALSE(pair.HasMember("rule"));
  // The flat rules take the price of 1 February 2018, whatever it is.
  EXPECT_DOUBLE_EQ(pair["taxable_gain"].GetDouble(), 700);
  EXPECT_EQ(MemberNames(server.GetJSON("/api/harvest")), Members{"harvestables"});
}

// Plans sales that fill what is left of the year's exemption. The dates are relative to today
// because the route plans for the current financial year.
TEST(StatuteRoutes, HarvestSellsTowardsTheUnusedExemption) {
  LedgerDB l(config(true));
  const Time today = Today();
  // A year ago plus 20 days, so this lot is still short term today and turns within three weeks.
  const Time turning = today.AddDate(-1, 0, 20);
  // At the price of 200 set below, the lots gain 100, 50 and 20 a unit, having cost 100, 150 and
  // 180. The earlier sale sits in an account of its own, so it uses the exemption without
  // consuming these lots, and its date, the first day of the financial year, falls in the current
  // year whenever the test runs.
  l.SetPostings({
      MakePosting(DaysAgo(3 * 365 + 10), "Assets:Equity:EQG", "EQG", 600, 60000),
      MakePosting(DaysAgo(2 * 365), "Assets:Equity:EQG", "EQG", 1000, 150000),
      MakePosting(turning, "Assets:Equity:EQG", "EQG", 10, 1800),
      // This year's sale so far: 25,000 of long-term gain.
      MakePosting(DaysAgo(3 * 365), "Assets:Equity:Sold", "EQG", 100, 10000),
      MakePosting(utils::BeginningOfFinancialYear(today), "Assets:Equity:Sold", "EQG", -100,
                  -35000),
  });
  l.SetPrices("EQG", {MakePrice(DaysAgo(1), "EQG", 200, "EQG")});
  TestServer server(l.store());
  auto answer = server.GetJSON("/api/harvest");
  EXPECT_EQ(MemberNames(answer), (Members{"harvestables", "plan", "rules"}));

  const auto& plan = answer["plan"];
  EXPECT_EQ(std::string(plan["fy"].GetString()), utils::FY(today));
  EXPECT_DOUBLE_EQ(plan["exemption_limit"].GetDouble(), 125000);
  EXPECT_DOUBLE_EQ(plan["exemption_used"].GetDouble(), 25000);
  // The limit of 125,000 less the 25,000 already used by this year's sale.
  EXPECT_DOUBLE_EQ(plan["room"].GetDouble(), 100000);
  // The first lot whole (600 × 100), then 800 of the second (× 50).
  const auto& sales = plan["sales"];
  // The first lot's 60,000 leaves 40,000 of room, and 40,000 / 50 = 800, so 200 units of the
  // second lot stay unsold.
  ASSERT_EQ(sales.Size(), 2u);
  EXPECT_DOUBLE_EQ(sales[0]["units"].GetDouble(), 600);
  EXPECT_DOUBLE_EQ(sales[0]["gain"].GetDouble(), 60000);
  EXPECT_DOUBLE_EQ(sales[1]["units"].GetDouble(), 800);
  EXPECT_DOUBLE_EQ(sales[1]["gain"].GetDouble(), 40000);
  // The two gains fill the room exactly; a larger plan would go beyond the exemption.
  EXPECT_DOUBLE_EQ(plan["gain"].GetDouble(), 100000);

  // The lot bought a year less 20 days ago turns long term the day after
  // its twelve months.
  ASSERT_EQ(plan["soon"].Size(), 1u);
  // The extra day matters: a lot held for exactly twelve months still counts as short term.
  EXPECT_EQ(std::string(plan["soon"][0]["long_term_date"].GetString()),
            dateText(turning.AddDate(1, 0, 1)));
  EXPECT_DOUBLE_EQ(plan["soon"][0]["units"].GetDouble(), 10);

  const auto& held = answer["harvestables"]["Assets:Equity:EQG"];
  // 600 + 1000 + 10 units are held. The ten that have not turned long term are left out of the
  // harvestable ones, while the 200 units beyond the plan still count, since the exemption limits
  // the plan and not this figure.
  EXPECT_DOUBLE_EQ(held["total_units"].GetDouble(), 1610);
  EXPECT_DOUBLE_EQ(held["harvestable_units"].GetDouble(), 1600);
  EXPECT_EQ(std::string(held["harvest_breakdown"][0]["rule"].GetString()), "equity-lt-112a-12.5");
}

}  // namespace
}  // namespace movra::reports
