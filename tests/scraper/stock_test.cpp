/*
 * Checks GetHistory against canned Yahoo chart answers. The fetcher requests the ticker's chart,
 * drops bars without a close and, when the chart's currency is not the default one, requests an
 * exchange rate series and converts each close. The fixture fixes the zone before a test runs, and
 * a test calls pointAtServer before it fetches. Malformed charts must give an error that names the
 * ticker and an empty value.
 */
#include "scraper/stock/stock.h"

#include <gtest/gtest.h>

#include <ctime>

#include "config/config.h"
#include "scraper/canned_server.h"
#include "support/captured_log.h"
#include "support/scoped_env.h"

namespace movra::scraper::stock {
namespace {

using testing::CannedServer;
using testing::CapturedLog;
using testing::ScopedEnv;

// Builds a chart answer. Timestamps and closes are pasted in as raw JSON list text, so a caller
// can pass null or a quoted string as a close. The open list has one entry and adjclose is empty
// whatever the bar count, so a test passes only if the closes alone are used.
std::string chart(const std::string& currency, const std::string& timestamps,
                  const std::string& closes) {
  return R"({"chart": {"result": [{"meta": {"currency": ")" + currency +
         R"(", "symbol": "X"}, "timestamp": [)" + timestamps +
         R"(], "indicators": {"quote": [{"open": [1], "close": [)" + closes +
         R"(]}], "adjclose": []}}], "error": null}})";
}

// Runs with a fixed local zone (+05:30, no daylight saving) and the given
// default currency, so that dates and conversions are predictable.
class StockFetch : public ::testing::Test {
 protected:
  // The TZ member is set when the fixture is constructed, before SetUp, and tzset then makes the C
  // library read it.
  void SetUp() override {
    tzset();
    server.Start();
  }
  void TearDown() override { tzset(); }
  // POSIX zone strings count hours west of UTC as positive, so -5:30 means 5 hours 30 minutes
  // ahead of UTC.
  ScopedEnv zone{"TZ", "IST-5:30"};
  CannedServer server;
  ScopedEnv yahoo{"MOVRA_YAHOO_URL", std::nullopt};
  CapturedLog log;
  // Must run after SetUp has started the server, which is why each test calls it in its body.
  void pointAtServer() { setenv("MOVRA_YAHOO_URL", server.url().c_str(), 1); }
};

// An INR chart needs no rates, so one request is enough. The middle of the three bars has a null
// close and is left out, which makes value[1] the third bar, 1680666300.
TEST_F(StockFetch, DefaultCurrencyNeedsOneRequest) {
  pointAtServer();
  server.Get("/v8/finance/chart/RELIANCE.NS",
             chart("INR", "1680493500, 1680579900, 1680666300", "2330.5, null, 2351.25"));
  auto r = GetHistory("RELIANCE.NS", "RELIANCE");
  ASSERT_TRUE(r.ok()) << r.message();
  ASSERT_EQ(r.value.size(), 2u);  // a bar without a close is no price of 0
  EXPECT_EQ(r.value[0].Date.Unix(), 1680493500);
  // 5 * 60 + 30 minutes, the fixture's zone.
  EXPECT_EQ(r.value[0].Date.offsetMinutes(), 330);
  // 2023-04-03 03:45 UTC is 09:15 in the local zone: the bar keeps its time of day.
  EXPECT_EQ(timetext::FormatStored(r.value[0].Date), "2023-04-03 09:15:00+05:30");
  EXPECT_DOUBLE_EQ(r.value[0].Value, 2330.5);
  EXPECT_EQ(r.value[1].Date.Unix(), 1680666300);
  EXPECT_DOUBLE_EQ(r.value[1].Value, 2351.25);
  EXPECT_EQ(r.value[1].CommodityType, "stock");
  EXPECT_EQ(r.value[1].CommodityID, "RELIANCE.NS");
  EXPECT_EQ(r.value[1].CommodityName, "RELIANCE");
  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].query, "interval=1d&range=50y");
  EXPECT_EQ(log.text(), log::Format(log::Level::Info, "Fetching stock price history from Yahoo"));
}

// Each bar takes the last rate whose timestamp is not later than its own. The rate times 100 and
// 200 fall before, on and between the bar times, so each kind of match occurs.
TEST_F(StockFetch, ForeignCurrencyIsConvertedWithTheLatestRateAtOrBefore) {
  pointAtServer();
  server.Get("/v8/finance/chart/AAPL", chart("USD", "50, 100, 150, 200, 300", "1, 2, 3, 4, 5"));
  // Two samples at 200: the later one counts.
  server.Get("/v8/finance/chart/USDINR=X", chart("INR", "100, 200, 200", "80, 81, 82"));
  auto r = GetHistory("AAPL", "AAPL");
  ASSERT_TRUE(r.ok()) << r.message();
  std::vector<double> values;
  for (const auto& p : r.value) values.push_back(p.Value);
  // The bar at 50 is older than the first rate and becomes 0. The bar at 150 still uses the rate
  // of 100, so 3 * 80 = 240, and the bar at 300 uses the last rate, so 5 * 82 = 410.
  EXPECT_EQ(values, (std::vector<double>{0, 2 * 80, 3 * 80, 4 * 82, 5 * 82}));
  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].path, "/v8/finance/chart/USDINR=X");
}

// "inr" is not the default "INR", so it is converted like a foreign currency through a pair named
// inrINR=X: 10 * 1.5 = 15.
TEST_F(StockFetch, CurrencyCaseCounts) {
  pointAtServer();
  server.Get("/v8/finance/chart/ODD", chart("inr", "100", "10"));
  server.Get("/v8/finance/chart/inrINR=X", chart("INR", "100", "1.5"));
  auto r = GetHistory("ODD", "ODD");
  ASSERT_TRUE(r.ok()) << r.message();
  ASSERT_EQ(r.value.size(), 1u);
  EXPECT_DOUBLE_EQ(r.value[0].Value, 15);
}

TEST_F(StockFetch, MalformedChartsAreErrorsNamingTheTicker) {
  pointAtServer();
  struct Case {
    const char* ticker;
    std::string body;
    const char* errorPart;
    // Left out by all cases but LIMITED, which then get status 200.
    int status = 200;
  };
  // SHORT has fewer closes than bars, which is an error, while a null close merely drops its bar.
  // When every close is null, as in NULLS, nothing is left and that is an error too. For FOREIGN
  // the ticker's own chart is fine, but no route exists for its rate series, so the message must
  // name both.
  const Case cases[] = {
      {"NORESULT",
       R"({"chart": {"result": null, "error": {"code": "Not Found",
           "description": "No data found, symbol may be delisted"}}})",
       "symbol may be delisted"},
      {"EMPTYRESULT", R"({"chart": {"result": []}})", "no result"},
      {"NOCHART", R"({"finance": {"error": "x"}})", "no result"},
      {"NOQUOTE",
       R"({"chart": {"result": [{"meta": {"currency": "INR"}, "timestamp": [1, 2],
           "indicators": {"quote": []}}]}})",
       "no quote"},
      {"SHORT", chart("INR", "1, 2, 3", "5, 6"), "3 bars but only 2 closes"},
      {"TEXTCLOSE", chart("INR", "1", "\"5\""), "close"},
      {"FARFUTURE", chart("INR", "72104004810600", "5"),
       "timestamp 72104004810600 is out of range"},
      {"HTML", "<html>rate limited</html>", "cannot decode"},
      {"LIMITED", R"({"chart": {"result": [{}], "error": {"description": "Too Many Requests"}}})",
       "status 429 (Too Many Requests)", 429},
      {"FOREIGN", chart("USD", "1", "5"), "USDINR=X"},  // exchange series is missing
      {"NEW", R"({"chart": {"result": [{"meta": {"currency": "INR"},
           "indicators": {"quote": []}}]}})",
       "no bars"},
      {"NULLS", chart("INR", "1, 2", "null, null"), "no close"},
  };
  for (const auto& c : cases) {
    server.Get(std::string("/v8/finance/chart/") + c.ticker, c.body, c.status);
    auto r = GetHistory(c.ticker, "N");
    ASSERT_FALSE(r.ok()) << c.ticker;
    // Three things are required of each message: the ticker, the source and the specific cause.
    EXPECT_NE(r.message().find(c.ticker), std::string::npos) << r.message();
    EXPECT_NE(r.message().find("from Yahoo failed"), std::string::npos) << r.message();
    EXPECT_NE(r.message().find(c.errorPart), std::string::npos) << r.message();
    EXPECT_TRUE(r.value.empty());
  }
}

}  // namespace
}  // namespace movra::scraper::stock
