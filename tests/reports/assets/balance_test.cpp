/*
 * Tests the breakdown of assets by account group, where a posting counts towards its own account
 * and the ancestors above it. Small tables of postings pin down the rules for investment,
 * withdrawal, worth and units; a generated journal then checks the same rules against a direct
 * computation per group. ComputeBreakdown is handed postings that already carry market amounts, so
 * that test prices them first, while GetBalance starts from the snapshot.
 */
#include "reports/assets/balance.h"

#include <gtest/gtest.h>

#include "accounting/accounting.h"
#include "reports/report_fixture.h"
#include "service/xirr.h"
#include "support/ledger.h"

namespace movra::reports::assets {
namespace {

using testing::DaysAgo;
using testing::Ledger;
using testing::MakePosting;

struct Row {
  std::string group;
  double investment, withdrawal, market, units;
};

// Equal sizes plus a lookup for each wanted row rule out extra groups as well as absent ones,
// provided that no group is listed twice in want.
void expectRows(const std::map<std::string, AssetBreakdown>& got, const std::vector<Row>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (const auto& row : want) {
    SCOPED_TRACE(row.group);
    auto it = got.find(row.group);
    ASSERT_NE(it, got.end());
    EXPECT_EQ(it->second.Group, row.group);
    EXPECT_DOUBLE_EQ(it->second.InvestmentAmount, row.investment);
    EXPECT_DOUBLE_EQ(it->second.WithdrawalAmount, row.withdrawal);
    EXPECT_DOUBLE_EQ(it->second.MarketAmount, row.market);
    EXPECT_DOUBLE_EQ(it->second.BalanceUnits, row.units);
    EXPECT_EQ(it->second.LatestPrice, 0);
  }
}

TEST(AssetBalance, Groups) {
  struct Case {
    std::string name;
    std::vector<Posting> postings;
    std::vector<Row> rows;
  };
  // With no prices stored, the postings supply them: 3 AAPL left at the last 150 make 450. The
  // currency's own quantity isn't counted as units, so the mixed wallet has 3. For Assets:Bank the
  // order decides: its own posting last gives 5 + 2 = 7 units, the sub-account's last gives 0.
  std::vector<Case> cases = {
      {"no postings", {}, {}},
      {"one leaf account",
       {MakePosting(DaysAgo(9), "Assets:Equity:AAPL", "AAPL", 4, 400),
        MakePosting(DaysAgo(3), "Assets:Equity:AAPL", "AAPL", -1, -150)},
       {{"Assets", 400, 150, 450, 0},
        {"Assets:Equity", 400, 150, 450, 0},
        {"Assets:Equity:AAPL", 400, 150, 450, 3}}},
      // The everyday account is worth what it holds but is no investment.
      {"Assets:Checking",
       {MakePosting(DaysAgo(9), "Assets:Checking", "INR", 5000, 5000),
        MakePosting(DaysAgo(8), "Assets:Checking", "INR", -1000, -1000),
        MakePosting(DaysAgo(8), "Assets:Checking:Savings", "INR", 1000, 1000)},
       {{"Assets", 1000, 0, 5000, 0},
        {"Assets:Checking", 1000, 0, 5000, 0},
        {"Assets:Checking:Savings", 1000, 0, 1000, 0}}},
      {"mixed units",
       {MakePosting(DaysAgo(5), "Assets:Wallet", "INR", 500, 500),
        MakePosting(DaysAgo(4), "Assets:Wallet", "X", 3, 300)},
       {{"Assets", 800, 0, 800, 0}, {"Assets:Wallet", 800, 0, 800, 3}}},
      // An account with sub-accounts holds units when the last posting
      // below it is its own.
      {"own posting last",
       {MakePosting(DaysAgo(5), "Assets:Bank:FD", "X", 5, 500),
        MakePosting(DaysAgo(4), "Assets:Bank", "Y", 2, 200)},
       {{"Assets", 700, 0, 700, 0},
        {"Assets:Bank", 700, 0, 700, 7},
        {"Assets:Bank:FD", 500, 0, 500, 5}}},
      {"sub-account last",
       {MakePosting(DaysAgo(5), "Assets:Bank", "Y", 2, 200),
        MakePosting(DaysAgo(4), "Assets:Bank:FD", "X", 5, 500)},
       {{"Assets", 700, 0, 700, 0},
        {"Assets:Bank", 700, 0, 700, 0},
        {"Assets:Bank:FD", 500, 0, 500, 5}}},
      {"interest is neither investment nor withdrawal",
       {MakePosting(DaysAgo(10), "Assets:Bank:FD", "INR", 1000, 1000, "Deposit"),
        MakePosting(DaysAgo(5), "Income:Interest:Bank", "INR", -50, -50, "Interest"),
        MakePosting(DaysAgo(5), "Assets:Bank:FD", "INR", 50, 50, "Interest")},
       {{"Assets", 1000, 0, 1050, 0},
        {"Assets:Bank", 1000, 0, 1050, 0},
        {"Assets:Bank:FD", 1000, 0, 1050, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ledger l;
    l.SetPostings(c.postings);
    BalanceReport report = GetBalance(l.snapshot(), Time::Now());
    expectRows(report.AssetBreakdowns, c.rows);
  }
}

TEST(AssetBalance, JSONForm) {
  Ledger l;
  std::string text;
  ASSERT_TRUE(json::Serialize(
      text, [&](json::Writer& w) { return WriteJSON(w, GetBalance(l.snapshot(), Time::Now())); }));
  EXPECT_EQ(text, R"({"asset_breakdowns":{}})");

  Ledger one;
  one.SetPostings({MakePosting(DaysAgo(9), "Assets:Equity:AAPL", "AAPL", 4, 400)});
  // The string still holds the first answer, so the check below also depends on Serialize
  // replacing the text rather than appending to it.
  ASSERT_TRUE(json::Serialize(text, [&](json::Writer& w) {
    return WriteJSON(w, GetBalance(one.snapshot(), Time::Now()));
  }));
  // The comparison stops before the first xirr, so the rate itself isn't pinned to a text.
  EXPECT_EQ(text.substr(0, text.find("\"xirr\"")),
            R"({"asset_breakdowns":{"Assets":{"group":"Assets","investment_amount":400.0,)"
            R"("withdrawal_amount":0.0,"market_amount":400.0,"balance_units":0.0,)"
            R"("latest_price":0.0,)");
}

// Grouping by prefix equals taking, for every group, the postings at or
// below it.
TEST(AssetBalance, EqualsTheDefinitionOnAGeneratedJournal) {
  Ledger l;
  testing::Store(l, testing::GenerateJournal());
  auto postings = service::PopulateMarketPrice(
      *l.snapshot().prices, testing::Select(l.snapshot().postings->postings, {"Assets:"}),
      Time::Now());
  auto got = ComputeBreakdown(l.snapshot(), postings, Time::Now());
  ASSERT_GE(got.size(), 10u);
  // True for a group when the last posting at or below it is its own, so the postings must be
  // walked in order. Each one first clears its ancestors, then sets its account: after one to
  // Assets:Bank:FD, Assets:Bank is false until it gets a posting itself.
  std::map<std::string, bool> direct;
  for (const auto& p : postings) {
    for (size_t colon = p.Account.find(':'); colon != std::string::npos;
         colon = p.Account.find(':', colon + 1))
      direct[p.Account.substr(0, colon)] = false;
    direct[p.Account] = true;
  }
  ASSERT_EQ(direct.size(), got.size());
  for (const auto& [group, b] : got) {
    SCOPED_TRACE(group);
    std::vector<Posting> own;
    double investment = 0, withdrawal = 0, market = 0, units = 0;
    for (const auto& p : postings) {
      if (!accounting::IsSameOrParent(p.Account, group)) continue;
      own.push_back(p);
      // Only the everyday account itself is left out, not its sub-accounts; its amounts still
      // reach the market sum below, as interest does.
      bool counted =
          p.Account != "Assets:Checking" && !service::IsInterest(*l.snapshot().interest, p);
      if (counted && p.Amount >= 0) investment += p.Amount;
      if (counted && p.Amount <= 0) withdrawal += -p.Amount;
      market += p.MarketAmount;
      if (p.Commodity != "INR") units += p.Quantity;
    }
    ASSERT_FALSE(own.empty());
    EXPECT_TRUE(testing::Close(investment, b.InvestmentAmount));
    EXPECT_TRUE(testing::Close(withdrawal, b.WithdrawalAmount));
    EXPECT_TRUE(testing::Close(market, b.MarketAmount));
    EXPECT_TRUE(testing::Close(direct[group] ? units : 0, b.BalanceUnits));
    // XIRR is given the group's postings in their original order, including those that count as
    // neither investment nor withdrawal.
    EXPECT_DOUBLE_EQ(service::XIRR(*l.snapshot().interest, own, Time::Now()), b.XIRR);
  }
  // At least one group must have a rate other than zero, or the comparison above could hold
  // between zeros only.
  EXPECT_NE(got["Assets:Equity:FUNDA"].XIRR, 0);
  EXPECT_TRUE(testing::Close(0, got["Assets:Equity:FUNDB"].BalanceUnits));
}

}  // namespace
}  // namespace movra::reports::assets
