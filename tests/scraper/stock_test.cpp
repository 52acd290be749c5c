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

std::string chart(const std::string& currency, const std::string& timestamps,
                  const std::string& closes, const std::string& meta = "") {
  return R"({"chart": {"result": [{"meta": {"currency": ")" + currency + R"(", "symbol": "X")" +
         meta + R"(}, "timestamp": [)" + timestamps +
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

TEST_F(StockFetch, DefaultCurrencyNeedsOneRequest) {
  pointAtServer();
  server.Get("/v8/finance/chart/RELIANCE.NS",
             chart("INR", "1680493500, 1680579900, 1680666300", "2330.5, null, 2351.25"));
  auto r = GetHistory("RELIANCE.NS", "RELIANCE");
  ASSERT_TRUE(r.ok()) << r.message();
  ASSERT_EQ(r.value.size(), 2u);  // a bar without a close is no price of 0
  // The bar of 2023-04-03 03:45 UTC (09:15 in Mumbai) closes that trading
  // day, dated as the journal dates it.
  EXPECT_EQ(timetext::FormatStored(r.value[0].Date), "2023-04-03 00:00:00+00:00");
  EXPECT_DOUBLE_EQ(r.value[0].Value, 2330.5);
  EXPECT_EQ(r.value[1].Date, Time::Date(2023, 4, 5));
  EXPECT_DOUBLE_EQ(r.value[1].Value, 2351.25);
  EXPECT_EQ(r.value[1].CommodityType, "stock");
  EXPECT_EQ(r.value[1].CommodityID, "RELIANCE.NS");
  EXPECT_EQ(r.value[1].CommodityName, "RELIANCE");
  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].query, "interval=1d&range=50y");
  EXPECT_EQ(log.text(), log::Format(log::Level::Info, "Fetching stock price history from Yahoo"));
}

TEST_F(StockFetch, ForeignCurrencyIsConvertedWithTheLatestRateAtOrBefore) {
  pointAtServer();
  // Bars at 14:30 UTC of five days; rates at midnight of the second and the
  // fourth day, two of them at the same instant, of which the later counts.
  server.Get("/v8/finance/chart/AAPL",
             chart("USD", "52200, 138600, 225000, 311400, 397800", "1, 2, 3, 4, 5"));
  server.Get("/v8/finance/chart/USDINR=X", chart("INR", "86400, 259200, 259200", "80, 81, 82"));
  auto r = GetHistory("AAPL", "AAPL");
  ASSERT_TRUE(r.ok()) << r.message();
  std::vector<double> values;
  for (const auto& p : r.value) values.push_back(p.Value);
  EXPECT_EQ(values, (std::vector<double>{0, 2 * 80, 3 * 80, 4 * 82, 5 * 82}));
  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].path, "/v8/finance/chart/USDINR=X");
}

// A posting on a trading day meets that day's close: each bar is dated on
// its day in the exchange's zone (meta "gmtoffset"), in UTC without it, and
// of two bars of one day the later is the close.
TEST_F(StockFetch, EachCloseIsDatedOnItsTradingDay) {
  pointAtServer();
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::pair<Time, double>> want;
  } cases[] = {
      {"Mumbai, 09:15 local",
       chart("INR", "1725507900", "1344.19", R"(, "gmtoffset": 19800)"),
       {{Time::Date(2024, 9, 5), 1344.19}}},
      // 10:00 in Wellington is 22:00 UTC of the day before.
      {"Wellington, 10:00 local",
       chart("INR", "1725487200", "5.5", R"(, "gmtoffset": 43200)"),
       {{Time::Date(2024, 9, 5), 5.5}}},
      {"New York, no offset given",
       chart("INR", "1725543000", "220"),
       {{Time::Date(2024, 9, 5), 220}}},
      {"the running day's bar after the day's opening bar",
       chart("INR", "1725507900, 1725530399, 1725594300", "1340, 1344.19, 1350",
             R"(, "gmtoffset": 19800)"),
       {{Time::Date(2024, 9, 5), 1344.19}, {Time::Date(2024, 9, 6), 1350}}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string ticker = "X" + std::to_string(n++);
    server.Get("/v8/finance/chart/" + ticker, c.body);
    auto r = GetHistory(ticker, "X");
    ASSERT_TRUE(r.ok()) << r.message();
    std::vector<std::pair<Time, double>> got;
    for (const auto& p : r.value) got.emplace_back(p.Date, p.Value);
    EXPECT_EQ(got, c.want);
  }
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
