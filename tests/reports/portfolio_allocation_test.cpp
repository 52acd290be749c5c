/*
 * Checks GetPortfolioAllocation, which replaces the funds held by the securities inside them and
 * groups these by name, type, rating and industry. The fixture stores the holdings, and
 * setPortfolio then gives a fund code its list of securities. The first test compares the four
 * groupings with amounts worked out by hand. The second goes through ledgers where there is
 * nothing to look through or where the securities are worth 0, and checks that the answer remains
 * valid JSON.
 */
#include "reports/portfolio_allocation.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "model/portfolio/portfolio.h"
#include "portfolio_holdings.h"
#include "report_fixture.h"
#include "support/ledger.h"

namespace movra::reports::portfolio_allocation {
namespace {

using testing::Ledger;
using testing::MakePosting;
using testing::MakePrice;

// GoogleTest builds a new fixture, and so a new ledger, for each test. Within one test the rows of
// a fund stay until they are set again.
class PortfolioAllocationTest : public ::testing::Test {
 protected:
  PortfolioAllocationTest() : ledger(kConfig) {}

  void setPortfolio(const std::string& fund, const std::vector<Portfolio>& rows) {
    ledger.SetPortfolios(fund, rows);
  }

  void storeHoldings() { StoreHoldings(ledger); }

  Ledger ledger;
};

// What one fund adds to a group. The percentage is its share of that group, not of the whole, and
// ids joins its security IDs with commas.
struct Part {
  const char* fund;
  double amount;
  double percentage;
  const char* ids;
};
// One expected group. The id is group and subGroup joined by a colon, and the percentage is the
// share of the whole grouping.
struct Group {
  const char* id;
  const char* group;
  const char* subGroup;
  double amount;
  double percentage;
  std::vector<Part> parts;
};

// Compares by position, so the order counts: groups run from the largest amount down, the funds
// inside a group by name. A failed ASSERT leaves only this helper, and the calling test goes on
// with its next check.
void expectGroups(const std::vector<PortfolioAggregate>& got, const std::vector<Group>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].id);
    EXPECT_EQ(got[i].ID, want[i].id);
    EXPECT_EQ(got[i].Group, want[i].group);
    EXPECT_EQ(got[i].SubGroup, want[i].subGroup);
    EXPECT_NEAR(got[i].Amount, want[i].amount, 1e-9);
    EXPECT_NEAR(got[i].Percentage, want[i].percentage, 1e-9);
    ASSERT_EQ(got[i].Breakdowns.size(), want[i].parts.size());
    for (size_t j = 0; j < want[i].parts.size(); ++j) {
      const auto& b = got[i].Breakdowns[j];
      const auto& p = want[i].parts[j];
      SCOPED_TRACE(p.fund);
      EXPECT_EQ(b.CommodityName, p.fund);
      EXPECT_NEAR(b.Amount, p.amount, 1e-9);
      EXPECT_NEAR(b.Percentage, p.percentage, 1e-9);
      EXPECT_EQ(b.SecurityID, p.ids);
    }
  }
}

TEST_F(PortfolioAllocationTest, LooksThroughFundsIntoFourGroupings) {
  storeHoldings();
  // The last number is the percentage of the fund. The two rows for the same bank have different
  // IDs and are merged into one group. The rows add up to 45, so only 4500 of the fund's 10000
  // enters the result.
  setPortfolio("100", {holding("100", "HDFC Bank", "equity", "", "Banks", "ISIN1", 7.5),
                       holding("100", "HDFC Bank", "equity", "", "Banks", "ISIN2", 2.5),
                       holding("100", "GOI 2030", "debt", "SOV", "", "ISIN3", 20),
                       holding("100", "Corp Bond", "debt", "", "", "ISIN4", 10),
                       holding("100", "Cash", "", "", "", "ISIN5", 5)});
  setPortfolio("200", {holding("200", "HDFC Bank", "equity", "", "Banks", "ISIN1", 10),
                       holding("200", "Infosys", "equity", "", "", "ISIN6", 28),
                       holding("200", "GOI 2030", "debt", "SOV", "", "ISIN3", 40)});
  // This fund is no longer held and code 999 belongs to no configured fund, so neither their names
  // nor their IDs may appear below. Code 400 is held, so its security is listed even with a weight
  // of 0.
  setPortfolio("300", {holding("300", "Sold Co", "equity", "", "Tech", "ISIN7", 50)});
  setPortfolio("400", {holding("400", "Zero Co", "equity", "", "Tech", "ISIN8", 0)});
  setPortfolio("999", {holding("999", "Ghost", "equity", "", "Tech", "ISIN9", 50)});

  PortfolioAllocation a = GetPortfolioAllocation(ledger.snapshot(), Time::Now());
  EXPECT_EQ(a.Commodities, (std::vector<std::string>{"FUNDA", "FUNDB", "FUNDZ"}));

  // FUNDA 10000 splits into HDFC 750 + 250, GOI 2000, Corp 1000, Cash 500;
  // FUNDB 5000 into HDFC 500, Infosys 1400, GOI 2000; FUNDZ into nothing.
  double all = 8400;
  // Shares are taken of the 8400 found inside the funds, not of the 15000 held: 4000 / 8400 is
  // about 47.6 percent. Within the group of 1500, the first fund's 750 + 250 makes two thirds.
  expectGroups(
      a.NameAndSecurityType,
      {{"GOI 2030:debt",
        "GOI 2030",
        "debt",
        4000,
        4000 / all * 100,
        {{"FUNDA", 2000, 50, "ISIN3"}, {"FUNDB", 2000, 50, "ISIN3"}}},
       {"HDFC Bank:equity",
        "HDFC Bank",
        "equity",
        1500,
        1500 / all * 100,
        {{"FUNDA", 1000, 100.0 * 2 / 3, "ISIN1,ISIN2"}, {"FUNDB", 500, 100.0 / 3, "ISIN1"}}},
       {"Infosys:equity",
        "Infosys",
        "equity",
        1400,
        1400 / all * 100,
        {{"FUNDB", 1400, 100, "ISIN6"}}},
       {"Corp Bond:debt",
        "Corp Bond",
        "debt",
        1000,
        1000 / all * 100,
        {{"FUNDA", 1000, 100, "ISIN4"}}},
       {"Cash:unknown", "Cash", "unknown", 500, 500 / all * 100, {{"FUNDA", 500, 100, "ISIN5"}}},
       {"Zero Co:equity", "Zero Co", "equity", 0, 0, {{"FUNDZ", 0, 0, "ISIN8"}}}});
  // Debt is 4000 + 1000 and equity 1500 + 1400. The second fund holds 1900 of the 2900 in equity
  // yet stays behind the first, as parts are not ordered by amount. The empty type becomes
  // unknown.
  expectGroups(a.SecurityType,
               {{"debt:debt",
                 "debt",
                 "debt",
                 5000,
                 5000 / all * 100,
                 {{"FUNDA", 3000, 60, "ISIN3,ISIN4"}, {"FUNDB", 2000, 40, "ISIN3"}}},
                {"equity:equity",
                 "equity",
                 "equity",
                 2900,
                 2900 / all * 100,
                 {{"FUNDA", 1000, 1000 / 29.0, "ISIN1,ISIN2"},
                  {"FUNDB", 1900, 1900 / 29.0, "ISIN1,ISIN6"},
                  {"FUNDZ", 0, 0, "ISIN8"}}},
                {"unknown:unknown",
                 "unknown",
                 "unknown",
                 500,
                 500 / all * 100,
                 {{"FUNDA", 500, 100, "ISIN5"}}}});
  // Debt alone, then equity alone, make up 100.
  expectGroups(
      a.Rating,
      {{"SOV:SOV",
        "SOV",
        "SOV",
        4000,
        80,
        {{"FUNDA", 2000, 50, "ISIN3"}, {"FUNDB", 2000, 50, "ISIN3"}}},
       {"unknown:unknown", "unknown", "unknown", 1000, 20, {{"FUNDA", 1000, 100, "ISIN4"}}}});
  // The unknown group holds only the 1400 of equity without an industry. The cash, whose type is
  // unknown, is in neither this grouping nor the one by rating.
  expectGroups(
      a.Industry,
      {{"Banks:Banks",
        "Banks",
        "Banks",
        1500,
        1500 / 29.0,
        {{"FUNDA", 1000, 100.0 * 2 / 3, "ISIN1,ISIN2"}, {"FUNDB", 500, 100.0 / 3, "ISIN1"}}},
       {"unknown:unknown",
        "unknown",
        "unknown",
        1400,
        1400 / 29.0,
        {{"FUNDB", 1400, 100, "ISIN6"}}},
       {"Tech:Tech", "Tech", "Tech", 0, 0, {{"FUNDZ", 0, 0, "ISIN8"}}}});

  // Covers the fields that expectGroups does not compare, on the first part of the largest group.
  const auto& b = a.NameAndSecurityType[0].Breakdowns[0];
  EXPECT_EQ(b.ParentCommodityID, "100");
  EXPECT_EQ(b.SecurityName, "GOI 2030");
  EXPECT_EQ(b.SecurityRating, "SOV");
  EXPECT_EQ(b.SecurityType, "debt");
}

// Nothing to look through gives empty arrays; a dimension or group worth 0
// gives shares of 0, so the answer stays valid JSON.
TEST_F(PortfolioAllocationTest, EmptyAndZeroWorthAnswers) {
  storeHoldings();
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::vector<Portfolio>>> portfolios;
    size_t commodities;
    // Counts the groups by name and type only; the other three groupings are checked for their
    // shares, not for their number.
    size_t groups;
  } cases[] = {
      {"no portfolio data", {}, 0, 0},
      {"no configured fund", {{"999", {holding("999", "Ghost", "equity", "", "", "I", 50)}}}, 0, 0},
      {"fund sold", {{"300", {holding("300", "Sold", "equity", "", "", "I", 50)}}}, 0, 0},
      {"fund worth nothing in its holdings",
       {{"400",
         {holding("400", "Zero Co", "equity", "", "", "I", 0),
          holding("400", "Zero Bond", "debt", "AAA", "", "J", 0)}}},
       1,
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one ledger, so the rows of the case before are cleared first. Otherwise the
    // zero-worth securities set by one case could turn up in the counts of another.
    for (const char* code : {"100", "200", "300", "400", "999"}) setPortfolio(code, {});
    for (const auto& [code, rows] : c.portfolios) setPortfolio(code, rows);
    PortfolioAllocation a = GetPortfolioAllocation(ledger.snapshot(), Time::Now());
    EXPECT_EQ(a.Commodities.size(), c.commodities);
    EXPECT_EQ(a.NameAndSecurityType.size(), c.groups);
    for (const auto* dimension : {&a.NameAndSecurityType, &a.SecurityType, &a.Rating, &a.Industry})
      for (const auto& g : *dimension) {
        // Dividing 0 by a total of 0 would give NaN, which is not equal to 0 and has no form in
        // JSON either.
        EXPECT_EQ(g.Percentage, 0);
        for (const auto& b : g.Breakdowns) EXPECT_EQ(b.Percentage, 0);
      }
    std::string text;
    ASSERT_TRUE(json::Serialize(text, [&](json::Writer& w) { return WriteJSON(w, a); }));
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    ASSERT_FALSE(doc.HasParseError());
    // Also with nothing to list, the five members must be present as arrays and not as null.
    for (const char* key :
         {"commodities", "name_and_security_type", "security_type", "rating", "industry"})
      EXPECT_TRUE(doc[key].IsArray()) << key;
  }
}

}  // namespace
}  // namespace movra::reports::portfolio_allocation
