/*
 * Drives GetSchemes, GetNav and GetPortfolio against a canned HTTP server and checks the parsed
 * rows, the request that was sent and the log line. Each test first points the matching
 * MOVRA_*_URL variable at the server, then registers an answer, then calls the fetcher, which
 * finds its host through that variable. Results carry ok(), message() and value, so a failure is
 * judged by its message and by value staying empty. The failure tables hold the refused inputs,
 * from short CSV rows to impossible dates and codes that are not plain numbers.
 */
#include "scraper/mutualfund/mutualfund.h"

#include <gtest/gtest.h>

#include "scraper/canned_server.h"
#include "support/captured_log.h"
#include "support/scoped_env.h"

namespace movra::scraper::mutualfund {
namespace {

using testing::CannedServer;
using testing::CapturedLog;
using testing::ScopedEnv;

// Seven columns, and the row ends in a newline, so scheme rows can be appended directly. Sent
// alone it is a well-formed directory with no schemes.
constexpr const char* kHeader =
    "Amc,Code,Scheme Name,Scheme Type,Scheme Category,Scheme NAV Name,Scheme Minimum Amount\n";

// The server is started in SetUp, so server.url() is ready to use in each test body. The log is a
// member too and is already capturing before the first fetch.
class MutualFundFetch : public ::testing::Test {
 protected:
  void SetUp() override { server.Start(); }
  CannedServer server;
  CapturedLog log;
};

// The two rows cover the quoting that a strict CSV reader would reject. In the first, quotes
// inside an unquoted field are kept as text and the line ends in CRLF. In the second, a quoted
// field holds a comma, and another holds bare quotes that must not close it early.
TEST_F(MutualFundFetch, SchemeDirectoryFromTheAmfiFile) {
  ScopedEnv env("MOVRA_AMFI_URL", server.url());
  server.Get("/DownloadSchemeData_Po.aspx",
             std::string(kHeader) +
                 "Axis Mutual Fund,120503,Axis \"Long\" Term,Open Ended,Equity Scheme - ELSS,"
                 "Axis Long Term Equity Fund - Direct Plan - Growth,500\r\n"
                 "\"Bank, Trust\",100027,\"Grand \"Prix\" Fund\",Close Ended,Other,Growth,1\n",
             200, "text/csv");
  auto r = GetSchemes();
  ASSERT_TRUE(r.ok()) << r.message();
  ASSERT_EQ(r.value.size(), 2u);
  EXPECT_EQ(r.value[0].AMC, "Axis Mutual Fund");
  EXPECT_EQ(r.value[0].Code, "120503");
  EXPECT_EQ(r.value[0].Name, "Axis \"Long\" Term");
  EXPECT_EQ(r.value[0].Type, "Open Ended");
  EXPECT_EQ(r.value[0].Category, "Equity Scheme - ELSS");
  EXPECT_EQ(r.value[0].NAVName, "Axis Long Term Equity Fund - Direct Plan - Growth");
  // The fetch gives a scheme no ID of its own, so it stays 0.
  EXPECT_EQ(r.value[0].ID, 0u);
  EXPECT_EQ(r.value[1].AMC, "Bank, Trust");
  EXPECT_EQ(r.value[1].Name, "Grand \"Prix\" Fund");
  // The canned route is registered by path alone, so the query string needs its own check.
  EXPECT_EQ(server.seen().at(0).query, "mf=0");
  // Comparing the whole text also proves that a successful fetch logs nothing beyond this one
  // line.
  EXPECT_EQ(log.text(),
            log::Format(log::Level::Info, "Fetching Mutual Fund Scheme list from AMFI Website"));
}

TEST_F(MutualFundFetch, SchemeDirectoryEdges) {
  struct Case {
    // Serves as the suffix of the base URL and as the label in failure output.
    const char* path;
    std::string body;
    int status;
    bool ok;
  };
  // The short row has six fields against the header's seven, and the narrow table has only three
  // columns. The maintenance case sends a correct header, but with status 503.
  const Case cases[] = {
      {"/header", kHeader, 200, false},  // no scheme: a failed download
      {"/short", std::string(kHeader) + "A,1,N,Open Ended,C,NAV\n", 200, false},
      {"/empty", "", 200, false},
      {"/narrow", "a,b,c\n1,2,3\n", 200, false},  // an error page is not a directory
      {"/maintenance", kHeader, 503, false},
  };
  for (const auto& c : cases) {
    // Each case gets its own base path, so it cannot be answered by the route of an earlier case.
    ScopedEnv base("MOVRA_AMFI_URL", server.url() + c.path);
    server.Get(std::string(c.path) + "/DownloadSchemeData_Po.aspx", c.body, c.status, "text/csv");
    auto r = GetSchemes();
    EXPECT_EQ(r.ok(), c.ok) << c.path << ": " << r.message();
    EXPECT_TRUE(r.value.empty()) << c.path;
  }
}

// The body spells its keys as DATA, Date and NAV in one place and in lower case in another, so the
// lookup has to ignore case. The nav values are JSON strings, and "123.4560" must become the
// number 123.456.
TEST_F(MutualFundFetch, NavHistoryParsesDayFirstDatesAndNavText) {
  // The base ends in a slash here and has none in the failure test, yet both must lead to /mf/
  // followed by the code.
  ScopedEnv env("MOVRA_MFNAV_URL", server.url() + "/");
  server.Get("/mf/120716", R"({"meta": {"scheme_code": 120716}, "status": "SUCCESS",
      "DATA": [{"date": "31-03-2023", "nav": "123.4560"}, {"Date": "01-04-2023", "NAV": "7"}]})");
  auto r = GetNav("120716", "NIFTY");
  ASSERT_TRUE(r.ok()) << r.message();
  ASSERT_EQ(r.value.size(), 2u);
  // 31 can only be a day, but 01-04-2023 is ambiguous: read day first it is 1 April, as checked
  // below, and not 4 January.
  EXPECT_EQ(r.value[0].Date, Time::Date(2023, 3, 31));
  // NAV dates are midnight at offset 0, whatever the local zone of the machine.
  EXPECT_EQ(r.value[0].Date.offsetMinutes(), 0);
  EXPECT_DOUBLE_EQ(r.value[0].Value, 123.456);
  EXPECT_EQ(r.value[0].CommodityType, "mutualfund");
  EXPECT_EQ(r.value[0].CommodityID, "120716");
  EXPECT_EQ(r.value[0].CommodityName, "NIFTY");
  EXPECT_EQ(r.value[1].Date, Time::Date(2023, 4, 1));
  // The log names the host and port taken from the configured URL, without the path or the scheme
  // code.
  EXPECT_EQ(log.text(), log::Format(log::Level::Info, "Fetching Mutual Fund nav from 127.0.0.1:" +
                                                          std::to_string(server.port())));
}

// Every case must fail with a message that contains the given fragment, which is usually the
// offending value itself. One bad entry fails the whole history: case 11 has a good first price
// and a bad second date, and still returns no prices.
TEST_F(MutualFundFetch, NavHistoryFailures) {
  ScopedEnv env("MOVRA_MFNAV_URL", server.url());
  struct Case {
    const char* code;
    const char* body;
    int status;
    const char* errorPart;  // nullptr: no error
    size_t prices;
  };
  // 31-02-2023 has the right shape but is no calendar day. A nav given as a JSON number is refused
  // because text is expected, and NaN is refused although common number parsers accept it. Case 12
  // has a valid empty list, so its 404 must be reported before the list is looked at, while case
  // 10 has status 200 and gets the hint about the code.
  const Case cases[] = {
      {"1", R"({"data": [{"date": "2023-03-31", "nav": "1.5"}]})", 200, "2023-03-31", 0},
      {"2", R"({"data": [{"date": "31-02-2023", "nav": "1.5"}]})", 200, "31-02-2023", 0},
      {"3", R"({"data": [{"date": "31-03-2023", "nav": 1.5}]})", 200, "nav", 0},
      {"4", R"({"data": [{"date": "31-03-2023", "nav": "1,5"}]})", 200, "1,5", 0},
      {"5", R"({"data": [{"date": "31-03-2023", "nav": "NaN"}]})", 200, "NaN", 0},
      {"6", R"({"data": {"date": "31-03-2023"}})", 200, "data", 0},
      {"7", "<html><body>Bad gateway</body></html>", 502, "7", 0},
      {"8", "", 200, "8", 0},
      {"9", R"({"status": "ERROR"})", 200, "no \"data\" list", 0},
      {"12", R"({"data": [], "error": "scheme not found"})", 404, "status 404", 0},
      {"10", R"({"data": []})", 200, "check that 10 is the scheme's AMFI code", 0},
      {"11", R"({"data": [{"date": "31-03-2023", "nav": "1.5"}, {"date": "x", "nav": "1"}]})", 200,
       "\"x\"", 0},
  };
  for (const auto& c : cases) {
    // The code is the last part of the path, so each case has a route of its own.
    server.Get(std::string("/mf/") + c.code, c.body, c.status);
    auto r = GetNav(c.code, "F");
    if (c.errorPart) {
      ASSERT_FALSE(r.ok()) << c.code;
      EXPECT_NE(r.message().find(c.errorPart), std::string::npos) << c.code << ": " << r.message();
    } else {
      EXPECT_TRUE(r.ok()) << c.code << ": " << r.message();
    }
    EXPECT_EQ(r.value.size(), c.prices) << c.code;
  }
}

// The expected request body, compared byte for byte, so the leading newline and the double space
// in one category name count. The scheme code stands in the WHERE clause as a bare number. The
// LEFT JOIN keeps holdings without a security row, and for those coalesce falls back to the
// portfolio's own name.
const char* kPortfolioQuery =
    "\nSELECT coalesce(nullIf(i.issuer, ''), nullIf(i.name, ''), p.name) as name,\n"
    "       p.isin as isin,\n"
    "       p.percentage_to_nav as percentage_to_nav,\n"
    "       nullIf(i.type, '') as type,\n"
    "       nullIf(i.rating, '') as rating,\n"
    "       nullIf(i.industry, '') as industry\n"
    "FROM latest_portfolio p\n"
    "JOIN scheme s ON p.fund_id = s.fund_id\n"
    "LEFT JOIN security i ON p.isin = i.isin\n"
    "WHERE s.code = 120716\n"
    "      AND s.category not in ('Hybrid Scheme - Arbitrage Fund', 'Other Scheme - FoF "
    "Overseas', 'Other Scheme - Other  ETFs', 'Other Scheme - FoF Domestic')\n"
    "      AND p.percentage_to_nav > 0\n";

TEST_F(MutualFundFetch, PortfolioQueryCredentialAndRows) {
  ScopedEnv env("MOVRA_LUMORA_URL", server.url());
  ScopedEnv user("MOVRA_LUMORA_USER", "reader-7");
  // The handler answers the same for any request, so what was sent is checked afterwards through
  // seen().
  server.PostWith("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"meta": [], "rows": 2, "data": [
        {"name": "HDFC Bank", "isin": "INE040A01034", "percentage_to_nav": 9.75,
         "type": "Equity", "rating": null, "industry": "Banks"},
        {"name": "GOI 2033", "isin": "IN0020230010", "percentage_to_nav": 0.5,
         "type": null, "rating": "SOV", "industry": null}]})",
                    "application/json");
  });
  auto r = GetPortfolio("120716", "NIFTY");
  ASSERT_TRUE(r.ok()) << r.message();
  ASSERT_EQ(r.value.size(), 2u);
  const auto& bank = r.value[0];
  EXPECT_EQ(bank.CommodityType, "mutualfund");
  EXPECT_EQ(bank.ParentCommodityID, "120716");
  EXPECT_EQ(bank.SecurityName, "HDFC Bank");
  EXPECT_EQ(bank.SecurityID, "INE040A01034");
  EXPECT_EQ(bank.SecurityType, "Equity");
  // A JSON null becomes an empty string. The two rows have their nulls in different columns, so
  // each nullable column is seen both set and unset at least for type and rating.
  EXPECT_EQ(bank.SecurityRating, "");
  EXPECT_EQ(bank.SecurityIndustry, "Banks");
  EXPECT_DOUBLE_EQ(bank.Percentage, 9.75);
  EXPECT_EQ(r.value[1].SecurityType, "");
  EXPECT_EQ(r.value[1].SecurityRating, "SOV");

  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/");
  EXPECT_EQ(seen[0].query, "default_format=JSON");
  EXPECT_EQ(seen[0].header("Content-Type"), "text/plain");
  EXPECT_EQ(seen[0].header("Authorization"), "Basic cmVhZGVyLTc6");  // "reader-7:"
  EXPECT_EQ(seen[0].body, kPortfolioQuery);
  EXPECT_EQ(log.text(),
            log::Format(log::Level::Info, "Fetching Mutual Fund portfolio from Lumora"));
}

// Goes from a refused answer, to refused codes, to a missing URL. The order matters because the
// request count below relies on exactly one request having been sent before the loop.
TEST_F(MutualFundFetch, PortfolioDefaultUserAndRefusals) {
  ScopedEnv env("MOVRA_LUMORA_URL", server.url());
  ScopedEnv user("MOVRA_LUMORA_USER", std::nullopt);
  server.PostWith("/", [](const httplib::Request&, httplib::Response& res) {
    // The percentage is the text "5". It could be converted, but only a JSON number is accepted,
    // and the message names the column.
    res.set_content(R"({"data": [{"name": "X", "percentage_to_nav": "5"}]})", "application/json");
  });
  auto wrongType = GetPortfolio("1", "F");
  ASSERT_FALSE(wrongType.ok());
  EXPECT_NE(wrongType.message().find("percentage_to_nav"), std::string::npos);
  EXPECT_EQ(server.seen().at(0).header("Authorization"), "Basic bW92cmE6");  // "movra:"

  // The code is written into the SQL text without quotes, so anything but digits is refused before
  // a request is made. That includes "-5", which is a number but has a sign.
  for (const char* code : {"1 OR 1=1", "", "-5", "12a", "1;DROP TABLE scheme"}) {
    auto r = GetPortfolio(code, "F");
    ASSERT_FALSE(r.ok()) << code;
    EXPECT_NE(r.message().find("not a plain number"), std::string::npos) << r.message();
  }
  EXPECT_EQ(server.seen().size(), 1u);  // none of them was sent

  // The code used next is valid, which leaves the absent URL as the only reason to fail.
  ScopedEnv unset("MOVRA_LUMORA_URL", std::nullopt);
  auto r = GetPortfolio("120716", "F");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.message().find("MOVRA_LUMORA_URL"), std::string::npos);
  // The user and its colon are what the Authorization header encodes, and they must not show up in
  // the log in readable form.
  EXPECT_EQ(log.text().find("movra:"), std::string::npos);
}

}  // namespace
}  // namespace movra::scraper::mutualfund
