// The NPS and cost-inflation-index fetchers, both answered by Lumora.
#include <gtest/gtest.h>

#include "scraper/canned_server.h"
#include "scraper/india/india.h"
#include "scraper/nps/nps.h"
#include "support/captured_log.h"
#include "support/scoped_env.h"

namespace movra::scraper {
namespace {

using testing::CannedServer;
using testing::CapturedLog;
using testing::ScopedEnv;

class LumoraFetch : public ::testing::Test {
 protected:
  void SetUp() override { server.Start(); }
  CannedServer server;
  CapturedLog log;
};

TEST_F(LumoraFetch, NpsSchemeDirectory) {
  ScopedEnv env("MOVRA_LUMORA_URL", server.url());
  server.Get("/api/schemes.json", R"({"Data": [
      {"id": "SM008001", "NAME": "HDFC Scheme E - Tier I", "pfm_name": "HDFC Pension", "x": 1},
      {"id": "SM001001", "name": "SBI Scheme"}]})");
  auto r = nps::GetSchemes();
  ASSERT_TRUE(r.ok()) << r.message();
  ASSERT_EQ(r.value.size(), 2u);
  EXPECT_EQ(r.value[0].SchemeID, "SM008001");
  EXPECT_EQ(r.value[0].SchemeName, "HDFC Scheme E - Tier I");
  EXPECT_EQ(r.value[0].PFMName, "HDFC Pension");
  EXPECT_EQ(r.value[1].PFMName, "");
  EXPECT_EQ(log.text(), log::Format(log::Level::Info, "Fetching NPS scheme list from Lumora"));
}

TEST_F(LumoraFetch, NpsNavHistory) {
  ScopedEnv env("MOVRA_LUMORA_URL", server.url());
  server.Get("/api/schemes/SM008001/nav.json",
             R"({"data": [{"date": "2023-04-01", "nav": 12.3456}, {"date": "2023-04-03",
                 "nav": 12}]})");
  auto r = nps::GetNav("SM008001", "NPS_HDFC_E");
  ASSERT_TRUE(r.ok()) << r.message();
  ASSERT_EQ(r.value.size(), 2u);
  EXPECT_EQ(r.value[0].Date, Time::Date(2023, 4, 1));
  EXPECT_DOUBLE_EQ(r.value[0].Value, 12.3456);
  EXPECT_EQ(r.value[0].CommodityType, "nps");
  EXPECT_EQ(r.value[0].CommodityID, "SM008001");
  EXPECT_EQ(r.value[0].CommodityName, "NPS_HDFC_E");
  EXPECT_DOUBLE_EQ(r.value[1].Value, 12);
  EXPECT_EQ(log.text(), log::Format(log::Level::Info, "Fetching NPS Fund nav from Lumora"));

  struct Case {
    const char* code;
    const char* body;
    const char* errorPart;
  };
  const Case failures[] = {
      {"A", R"({"data": [{"date": "01-04-2023", "nav": 12.3456}]})", "01-04-2023"},
      {"B", R"({"data": [{"date": "2023-04-01", "nav": "12.3456"}]})", "nav"},
      {"C", "<html>Service Unavailable</html>", "NPS scheme C"},
      {"D", R"({"data": [{"date": "2023-04-01", "nav": 1}, 7]})", "data"},
  };
  for (const auto& c : failures) {
    server.Get(std::string("/api/schemes/") + c.code + "/nav.json", c.body);
    auto failed = nps::GetNav(c.code, "N");
    ASSERT_FALSE(failed.ok()) << c.code;
    EXPECT_NE(failed.message().find(c.errorPart), std::string::npos) << failed.message();
    EXPECT_TRUE(failed.value.empty());
  }
  // A decodable answer without "data", or with an empty list, is no history
  // that may replace the stored one.
  for (auto [code, body] : {std::pair{"E", R"({"status": "ok"})"}, {"G", R"({"data": []})"}}) {
    server.Get(std::string("/api/schemes/") + code + "/nav.json", body);
    auto none = nps::GetNav(code, "N");
    ASSERT_FALSE(none.ok()) << code;
    EXPECT_NE(none.message().find("\"data\""), std::string::npos) << none.message();
  }
  server.Get("/api/schemes/F/nav.json", R"({"error": "unknown scheme"})", 404);
  auto unknown = nps::GetNav("F", "N");
  ASSERT_FALSE(unknown.ok());
  EXPECT_NE(unknown.message().find("status 404"), std::string::npos) << unknown.message();
}

TEST_F(LumoraFetch, CostInflationIndex) {
  ScopedEnv env("MOVRA_LUMORA_URL", server.url());
  server.Get("/api/cii/v2.json", R"({"DATA": [
      {"financial_year": "2001-02", "cost_inflation_index": 100, "notes": "base"},
      {"FINANCIAL_YEAR": "2023-24", "cost_inflation_index": 348},
      {"financial_year": "2024-25"}]})");
  auto r = india::GetCostInflationIndex();
  ASSERT_TRUE(r.ok()) << r.message();
  ASSERT_EQ(r.value.size(), 3u);
  EXPECT_EQ(r.value[0].FinancialYear, "2001-02");
  EXPECT_EQ(r.value[0].CostInflationIndex, 100u);
  EXPECT_EQ(r.value[1].FinancialYear, "2023-24");
  EXPECT_EQ(r.value[1].CostInflationIndex, 348u);
  EXPECT_EQ(r.value[2].CostInflationIndex, 0u);
  EXPECT_EQ(log.text(), log::Format(log::Level::Info, "Fetching Cost Inflation Index from Lumora"));

  const std::pair<const char*, int> failures[] = {
      {R"({"data": [{"financial_year": "2023-24", "cost_inflation_index": "348"}]})", 200},
      {R"({"data": [{"cost_inflation_index": -1}]})", 200},
      {"[1, 2]", 200},
      {"nope", 200},
      {R"({"error": "internal"})", 500},
  };
  for (const auto& [body, status] : failures) {
    CannedServer broken;
    broken.Get("/api/cii/v2.json", body, status);
    broken.Start();
    ScopedEnv other("MOVRA_LUMORA_URL", broken.url());
    EXPECT_FALSE(india::GetCostInflationIndex().ok()) << body;
  }
}

TEST_F(LumoraFetch, UnsetAddressIsAnErrorNamingTheVariable) {
  ScopedEnv env("MOVRA_LUMORA_URL", std::nullopt);
  for (const auto& error : {nps::GetSchemes().error, nps::GetNav("SM008001", "N").error,
                            india::GetCostInflationIndex().error}) {
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(std::string(error->what()).find("MOVRA_LUMORA_URL"), std::string::npos)
        << error->what();
  }
}

}  // namespace
}  // namespace movra::scraper
