// Every fetcher, once, against the market-data simulator, and the broken
// answers it can be switched to.
#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <optional>
#include <set>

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
  // The bar stamped 03:45 UTC of the simulator's last day closes that day.
  EXPECT_EQ(reliance.value.back().Date, Time::Date(2024, 6, 14));

  auto apple = stock::GetHistory("AAPL", "AAPL");
  ASSERT_TRUE(apple.ok()) << apple.message();
  ASSERT_FALSE(apple.value.empty());
  EXPECT_EQ(apple.value.front().Value, 0);    // older than the first exchange rate
  EXPECT_GT(apple.value.back().Value, 1000);  // dollars turned into rupees
  EXPECT_EQ(apple.value.back().Date, Time::Date(2024, 6, 14));

  auto index = india::GetCostInflationIndex();
  ASSERT_TRUE(index.ok()) << index.message();
  ASSERT_FALSE(index.value.empty());
  EXPECT_EQ(index.value.back().FinancialYear, "2024-25");
  EXPECT_EQ(index.value.back().CostInflationIndex, 363u);
}

// Every fetcher under every broken answer the simulator gives: an error that
// names the service, what was fetched and the cause, or, where the answer is
// still sound to read, prices without the broken part.
TEST_F(SimulatedServices, BrokenAnswersAreErrorsNamingTheServiceAndCause) {
  using Fetch = std::function<std::optional<Error>()>;
  struct Fetcher {
    const char* endpoint;
    const char* code;   // of the fault rule; empty for any
    const char* names;  // in every error
    Fetch fetch;
  };
  const Fetcher fetchers[] = {
      {"amfi", "", "the scheme list from AMFI", [] { return mutualfund::GetSchemes().error; }},
      {"mfnav", "", "the NAV history of scheme 120716 from 127.0.0.1",
       [] { return mutualfund::GetNav("120716", "N").error; }},
      {"portfolio", "", "the portfolio of scheme 120716 from Lumora",
       [] { return mutualfund::GetPortfolio("120716", "N").error; }},
      {"nps-schemes", "", "the NPS scheme list from Lumora",
       [] { return nps::GetSchemes().error; }},
      {"nps-nav", "", "the NAV history of NPS scheme SM008001 from Lumora",
       [] { return nps::GetNav("SM008001", "N").error; }},
      {"chart", "", "the prices of RELIANCE.NS from Yahoo",
       [] { return stock::GetHistory("RELIANCE.NS", "R").error; }},
      {"chart", "USDINR=X", "the exchange rate USDINR=X needed for AAPL from Yahoo",
       [] { return stock::GetHistory("AAPL", "A").error; }},
      {"cii", "", "the cost inflation index from Lumora",
       [] { return india::GetCostInflationIndex().error; }},
  };
  // Each fault and a part of the cause the error must state.
  const std::pair<const char*, const char*> faults[] = {
      {"html-500", "status 500"},
      {"truncated", ""},
      {"wrong-type", ""},
      {"empty-data", ""},
      {"no-data", ""},
      {"drop-headers", "http://"},
      {"drop-body", "http://"},
      {"no-answer", "Empty reply from server"},
      {"no-result", "no result"},
      {"empty-quote", "no quote"},
      {"short-close", "bars but only"},
  };
  // Answers that are still answers: a fund may disclose no holdings.
  const std::set<std::pair<std::string, std::string>> sound = {{"empty-data", "portfolio"}};

  for (const auto& [name, cause] : faults) {
    for (const auto& f : fetchers) {
      sim->Reset();
      if (!sim->SetFault(name, f.endpoint, f.code)) continue;  // a fault of the chart only
      auto error = f.fetch();
      std::string where = std::string(name) + "@" + f.endpoint + "/" + f.code;
      if (sound.count({std::string(name), std::string(f.endpoint)})) {
        EXPECT_FALSE(error) << where << ": " << error->what();
        continue;
      }
      ASSERT_TRUE(error.has_value()) << where;
      std::string text = error->what();
      EXPECT_EQ(text.rfind(std::string("Fetching ") + f.names, 0), 0u) << where << ": " << text;
      EXPECT_NE(text.find(cause), std::string::npos) << where << ": " << text;
      EXPECT_NE(text.find("The stored data is kept."), std::string::npos) << where << ": " << text;
      EXPECT_EQ(error->code(), ErrorCode::ExternalService) << where;
    }
  }

  // A bar without a close and a bar repeated: read as days without a price
  // and as one bar, the later.
  sim->Reset();
  auto good = stock::GetHistory("RELIANCE.NS", "R");
  ASSERT_TRUE(good.ok()) << good.message();
  for (const char* fault : {"null-close", "duplicate-timestamp"}) {
    sim->Reset();
    ASSERT_TRUE(sim->SetFault(fault, "chart"));
    auto read = stock::GetHistory("RELIANCE.NS", "R");
    ASSERT_TRUE(read.ok()) << fault << ": " << read.message();
    std::set<Time> days;
    for (const auto& p : read.value) {
      EXPECT_GT(p.Value, 0) << fault;
      EXPECT_TRUE(days.insert(p.Date).second) << fault << " " << timetext::FormatStored(p.Date);
    }
    EXPECT_GE(read.value.size() + 1, good.value.size()) << fault;
  }
}

}  // namespace
}  // namespace movra::scraper
