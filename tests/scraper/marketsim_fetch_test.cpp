// Every fetcher, once, against the market-data simulator, and the broken
// answers it can be switched to.
#include <gtest/gtest.h>

#include <numeric>

#include "config/config.h"
#include "scraper/india/india.h"
#include "scraper/mutualfund/mutualfund.h"
#include "scraper/nps/nps.h"
#include "scraper/stock/stock.h"
#include "support/captured_log.h"
#include "support/marketsim.h"
#include "support/scoped_env.h"

namespace movra::scraper {
namespace {

using testing::ScopedEnv;

class SimulatedServices : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sim = new testsupport::MarketSim({"--today", "2024-06-14"}); }
  static void TearDownTestSuite() {
    delete sim;
    sim = nullptr;
  }
  void SetUp() override { sim->Reset(); }
  void TearDown() override { sim->Reset(); }

  static testsupport::MarketSim* sim;
  ScopedEnv amfi{"MOVRA_AMFI_URL", sim->BaseURL()};
  ScopedEnv nav{"MOVRA_MFNAV_URL", sim->BaseURL()};
  ScopedEnv yahoo{"MOVRA_YAHOO_URL", sim->BaseURL()};
  ScopedEnv lumora{"MOVRA_LUMORA_URL", sim->BaseURL()};
  testing::CapturedLog log;
};

testsupport::MarketSim* SimulatedServices::sim = nullptr;

TEST_F(SimulatedServices, MutualFunds) {
  auto schemes = mutualfund::GetSchemes();
  ASSERT_TRUE(schemes.ok()) << schemes.message();
  auto nifty = std::find_if(schemes.value.begin(), schemes.value.end(),
                            [](const auto& s) { return s.Code == "120716"; });
  ASSERT_NE(nifty, schemes.value.end());
  EXPECT_EQ(nifty->Type, "Open Ended");
  EXPECT_FALSE(nifty->NAVName.empty());
  EXPECT_TRUE(std::any_of(schemes.value.begin(), schemes.value.end(),
                          [](const auto& s) { return s.Name.find(',') != std::string::npos; }));

  auto navs = mutualfund::GetNav("120716", "NIFTY");
  ASSERT_TRUE(navs.ok()) << navs.message();
  ASSERT_GT(navs.value.size(), 1000u);
  EXPECT_EQ(navs.value.front().Date, Time::Date(2024, 6, 14));  // newest first
  for (const auto& p : navs.value) {
    ASSERT_EQ(p.Date, Time::Date(p.Date.Year(), p.Date.Month(), p.Date.Day()));
    ASSERT_GT(p.Value, 0);
  }

  auto holdings = mutualfund::GetPortfolio("120716", "NIFTY");
  ASSERT_TRUE(holdings.ok()) << holdings.message();
  ASSERT_FALSE(holdings.value.empty());
  double total = std::accumulate(holdings.value.begin(), holdings.value.end(), 0.0,
                                 [](double sum, const auto& h) { return sum + h.Percentage; });
  EXPECT_NEAR(total, 100, 0.5);
  EXPECT_EQ(holdings.value[0].ParentCommodityID, "120716");
}

TEST_F(SimulatedServices, NpsStocksAndIndex) {
  auto schemes = nps::GetSchemes();
  ASSERT_TRUE(schemes.ok()) << schemes.message();
  EXPECT_EQ(schemes.value.size(), 20u);
  auto navs = nps::GetNav("SM008001", "NPS_E");
  ASSERT_TRUE(navs.ok()) << navs.message();
  ASSERT_FALSE(navs.value.empty());
  EXPECT_EQ(navs.value.back().Date, Time::Date(2024, 6, 14));  // oldest first
  auto unknown = nps::GetNav("SM999999", "X");
  EXPECT_FALSE(unknown.ok());  // answered 404 with an error object

  auto reliance = stock::GetHistory("RELIANCE.NS", "RELIANCE");
  ASSERT_TRUE(reliance.ok()) << reliance.message();
  ASSERT_FALSE(reliance.value.empty());
  EXPECT_EQ(reliance.value.back().Date.UTC().Unix() % 86400, 3 * 3600 + 45 * 60);

  auto apple = stock::GetHistory("AAPL", "AAPL");
  ASSERT_TRUE(apple.ok()) << apple.message();
  ASSERT_FALSE(apple.value.empty());
  EXPECT_EQ(apple.value.front().Value, 0);    // older than the first exchange rate
  EXPECT_GT(apple.value.back().Value, 1000);  // dollars turned into rupees

  auto index = india::GetCostInflationIndex();
  ASSERT_TRUE(index.ok()) << index.message();
  ASSERT_FALSE(index.value.empty());
  EXPECT_EQ(index.value.back().FinancialYear, "2024-25");
  EXPECT_EQ(index.value.back().CostInflationIndex, 363u);
}

TEST_F(SimulatedServices, BrokenAnswersAreErrors) {
  struct Case {
    const char* fault;
    const char* endpoint;
    std::function<std::optional<Error>()> fetch;
  };
  const Case cases[] = {
      {"html-500", "mfnav", [] { return mutualfund::GetNav("120716", "N").error; }},
      {"truncated", "cii", [] { return india::GetCostInflationIndex().error; }},
      {"wrong-type", "nps-nav", [] { return nps::GetNav("SM008001", "N").error; }},
      {"wrong-type", "amfi", [] { return mutualfund::GetSchemes().error; }},
      {"no-data", "amfi", [] { return mutualfund::GetSchemes().error; }},
      {"drop-body", "portfolio", [] { return mutualfund::GetPortfolio("120716", "N").error; }},
      {"no-answer", "nps-schemes", [] { return nps::GetSchemes().error; }},
      {"drop-headers", "chart", [] { return stock::GetHistory("RELIANCE.NS", "R").error; }},
      {"no-result", "chart", [] { return stock::GetHistory("RELIANCE.NS", "R").error; }},
      {"empty-quote", "chart", [] { return stock::GetHistory("RELIANCE.NS", "R").error; }},
      {"short-close", "chart", [] { return stock::GetHistory("RELIANCE.NS", "R").error; }},
  };
  for (const auto& c : cases) {
    sim->Reset();
    ASSERT_TRUE(sim->SetFault(c.fault, c.endpoint));
    auto error = c.fetch();
    ASSERT_TRUE(error.has_value()) << c.fault << "@" << c.endpoint;
    if (std::string(c.endpoint) == "chart") {
      EXPECT_NE(std::string(error->what()).find("RELIANCE.NS"), std::string::npos) << error->what();
    }
  }

  sim->Reset();
  ASSERT_TRUE(sim->SetFault("empty-data", "amfi"));
  auto headerOnly = mutualfund::GetSchemes();
  ASSERT_TRUE(headerOnly.ok()) << headerOnly.message();
  EXPECT_TRUE(headerOnly.value.empty());
}

}  // namespace
}  // namespace movra::scraper
