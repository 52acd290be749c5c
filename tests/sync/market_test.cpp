/*
 * Runs the sync steps SyncCommodities, SyncPortfolios and SyncCII against one loopback server with
 * canned answers and a database file in a temporary directory. SetUp registers the routes, starts
 * the server, points the service address variables at it and migrates the price table, so a test
 * only has to configure a store, seed rows where it needs them and run a step. The checks compare
 * the stored rows and the captured log text. Database and log live as long as the fixture, so a
 * test that runs several steps sees the rows and lines of the earlier ones too.
 */
#include <gtest/gtest.h>

#include <map>

#include "config/config.h"
#include "db/db.h"
#include "model/cii/cii.h"
#include "model/portfolio/portfolio.h"
#include "model/price/price.h"
#include "scraper/canned_server.h"
#include "store/store.h"
#include "support/captured_log.h"
#include "support/scoped_env.h"
#include "support/tempdir.h"
#include "sync/sync.h"
#include "utils/error.h"

namespace movra::model {
using namespace movra::sync;
namespace {

using testing::CannedServer;
using testing::ScopedEnv;

// Expected lines go through the logger's own formatter, so the tests can compare the whole log
// text without repeating its line layout.
std::string info(const std::string& message) { return log::Format(log::Level::Info, message); }

// The fixed date, 1 January 2020, is one the canned server does not return, so a seeded row
// differs from a fetched one.
Price price(const std::string& type, const std::string& id, const std::string& name, double v) {
  Price p;
  p.Date = Time::Date(2020, 1, 1);
  p.CommodityType = type;
  p.CommodityID = id;
  p.CommodityName = name;
  p.Value = v;
  return p;
}

// One loopback server answering every service the sync steps call.
class MarketSync : public ::testing::Test {
 protected:
  void SetUp() override {
    // The timestamp is 03:45 UTC on 3 April 2023, and the single close gives a single stored row.
    server.Get("/v8/finance/chart/RELIANCE.NS", R"({"chart": {"result": [{"meta": {"currency":
        "INR"}, "timestamp": [1680493500], "indicators": {"quote": [{"close": [2330.5]}]}}]}})");
    // Dates are day first: "03-04-2023" is 3 April. The two entries are why a synced 120716 shows
    // its name twice in priceKeys().
    server.Get("/mf/120716", R"({"data": [{"date": "03-04-2023", "nav": "101.5"},
        {"date": "31-03-2023", "nav": "100.25"}]})");
    // Two kinds of failure: this one has a body that is not JSON, the next one a body that parses
    // as JSON but carries an error in place of "data".
    server.Get("/mf/999", "<html><h1>502 Bad Gateway</h1></html>", 502, "text/html");
    server.Get("/mf/998", R"({"error": "upstream unavailable"})", 503);
    server.Get("/api/schemes/SM008001/nav.json", R"({"data": [{"date": "2023-04-01",
        "nav": 12.3456}]})");
    // The answer depends on the query text. The newline after 120716 ends the number, so a longer
    // code with the same first digits does not match. Other queries get plain text with no error
    // status set, so the failure shows in the body.
    server.PostWith("/", [](const httplib::Request& req, httplib::Response& res) {
      if (req.body.find("s.code = 120716\n") != std::string::npos)
        res.set_content(R"({"data": [{"name": "HDFC Bank", "isin": "INE040A01034",
            "percentage_to_nav": 9.5, "type": "Equity", "rating": null, "industry": "Banks"}]})",
                        "application/json");
      else
        res.set_content("Code: 62. DB::Exception: Syntax error", "text/plain");
    });
    server.Get("/api/cii/v2.json", R"({"data": [{"financial_year": "2022-23",
        "cost_inflation_index": 331}, {"financial_year": "2023-24", "cost_inflation_index": 348}]})");
    server.Start();
    // The address exists once the server runs, hence after Start(). One server plays all three
    // services, and the overrides stay in env until the fixture is destroyed.
    for (const char* name : {"MOVRA_YAHOO_URL", "MOVRA_MFNAV_URL", "MOVRA_LUMORA_URL"})
      env.push_back(std::make_unique<ScopedEnv>(name, server.url()));
    price::Migrate(*db);
  }

  // (type, id) -> names of the stored rows, in stored order.
  std::map<std::pair<std::string, std::string>, std::vector<std::string>> priceKeys() {
    // A name is added per row, so the length of a list is the row count of its key and leftover or
    // doubled rows show up in a comparison.
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> keys;
    for (const auto& p : price::All(*db))
      keys[{p.CommodityType, p.CommodityID}].push_back(p.CommodityName);
    return keys;
  }

  CannedServer server;
  std::vector<std::unique_ptr<ScopedEnv>> env;
  testing::TempDir dir;
  // Members are initialised in the order declared and destroyed in reverse: dir has to come before
  // db, which opens a file in it, and db before state, which is built from it.
  db::DB db = db::Database::Open(dir.file("m.db"));
  std::unique_ptr<store::Store> state = std::make_unique<store::Store>(db, config::Config());
  testing::CapturedLog log;

  // Only the store is replaced. Rows written earlier in the test stay in the database, and the log
  // keeps growing.
  void configure(const std::string& yaml) {
    state = std::make_unique<store::Store>(db, config::Config::FromString(yaml));
  }
};

TEST_F(MarketSync, CommoditiesInConfigurationOrder) {
  configure(R"(
default_currency: INR
commodities:
  - name: RELIANCE
    type: stock
    code: RELIANCE.NS
  - name: NIFTY
    type: mutualfund
    code: 120716
  - name: NPS_E
    type: nps
    code: SM008001
  - name: ODD
    code: ODD.NS
)");
  // Key "1" is not configured and must survive the run. The 120716 row is configured, so the
  // fetched history must replace it: two rows afterwards, not three.
  price::UpsertAll(*db, "mutualfund", "1", {price("mutualfund", "1", "GONE", 1)});
  price::UpsertAll(*db, "mutualfund", "120716", {price("mutualfund", "120716", "NIFTY", 1)});

  SyncCommodities(*state);

  // Comparing the full text pins both the order and the absence of further lines. ODD has no type:
  // it is announced, but no fetch line follows and no rows are stored for it.
  EXPECT_EQ(log.text(),
            info("Fetching commodities price history") +
                info("Fetching commodity \x1b[1mRELIANCE\x1b[0m") +
                info("Fetching stock price history from Yahoo") +
                info("Fetching commodity \x1b[1mNIFTY\x1b[0m") +
                info("Fetching Mutual Fund nav from 127.0.0.1:" + std::to_string(server.port())) +
                info("Fetching commodity \x1b[1mNPS_E\x1b[0m") +
                info("Fetching NPS Fund nav from Lumora") +
                info("Fetching commodity \x1b[1mODD\x1b[0m"));
  using Keys = decltype(priceKeys());
  EXPECT_EQ(priceKeys(), (Keys{{{"mutualfund", "1"}, {"GONE"}},
                               {{"mutualfund", "120716"}, {"NIFTY", "NIFTY"}},
                               {{"nps", "SM008001"}, {"NPS_E"}},
                               {{"stock", "RELIANCE.NS"}, {"RELIANCE"}}}));
  auto all = price::All(*db);
  // 101.5 has an exact binary form, so == is reliable here. Reading the date month first would
  // give 4 March instead of 3 April.
  auto nav = std::find_if(all.begin(), all.end(), [](const Price& p) { return p.Value == 101.5; });
  ASSERT_NE(nav, all.end());
  EXPECT_EQ(nav->Date, Time::Date(2023, 4, 3));
}

TEST_F(MarketSync, LaterEntryOfTheSameKeyWins) {
  configure(R"(
commodities:
  - {name: NIFTY_OLD, type: mutualfund, code: 120716}
  - {name: NIFTY_NEW, type: mutualfund, code: 120716}
)");
  // Both entries fetch the same two values. The second write replaces the first, leaving two rows
  // under the later name rather than four.
  SyncCommodities(*state);
  using Keys = decltype(priceKeys());
  EXPECT_EQ(priceKeys(), (Keys{{{"mutualfund", "120716"}, {"NIFTY_NEW", "NIFTY_NEW"}}}));
}

TEST_F(MarketSync, FailingFetchEndsTheRunAndKeepsLaterKeys) {
  configure(R"(
commodities:
  - {name: RELIANCE, type: stock, code: RELIANCE.NS}
  - {name: BROKEN, type: mutualfund, code: 999}
  - {name: NPS_E, type: nps, code: SM008001}
)");
  // Old rows for the failing key and for the one after it show that neither is cleared before its
  // fetch has succeeded. RELIANCE comes before the failure, and its new row is kept.
  price::UpsertAll(*db, "mutualfund", "999", {price("mutualfund", "999", "BROKEN", 1)});
  price::UpsertAll(*db, "nps", "SM008001", {price("nps", "SM008001", "OLD", 1)});
  EXPECT_THROW(SyncCommodities(*state), movra::Error);
  using Keys = decltype(priceKeys());
  EXPECT_EQ(priceKeys(), (Keys{{{"mutualfund", "999"}, {"BROKEN"}},
                               {{"nps", "SM008001"}, {"OLD"}},
                               {{"stock", "RELIANCE.NS"}, {"RELIANCE"}}}));
  // The run stops before the next commodity is even announced.
  EXPECT_EQ(log.text().find("NPS_E"), std::string::npos);

  // An error object that decodes is no empty history either.
  configure("commodities:\n  - {name: DOWN, type: mutualfund, code: 998}\n");
  // Were the error object taken for an empty history, this row would be wiped.
  price::UpsertAll(*db, "mutualfund", "998", {price("mutualfund", "998", "DOWN", 1)});
  EXPECT_THROW(SyncCommodities(*state), movra::Error);
  auto keys = priceKeys();
  // keys is a local copy, so operator[] on a missing key yields an empty list and a plain
  // mismatch.
  EXPECT_EQ(keys[std::make_pair(std::string("mutualfund"), std::string("998"))],
            std::vector<std::string>{"DOWN"});
}

TEST_F(MarketSync, BenchmarkFetchedAfterTheCommoditiesOnce) {
  using Keys = decltype(priceKeys());
  configure(R"(
commodities:
  - {name: RELIANCE, type: stock, code: RELIANCE.NS}
benchmark: {name: NIFTY, type: mutualfund, code: 120716}
)");
  SyncCommodities(*state);
  // Benchmark rows have a type of their own and an ID made of type and code, which keeps them
  // apart from commodity rows of the same fund.
  EXPECT_EQ(priceKeys(), (Keys{{{"benchmark", "mutualfund:120716"}, {"NIFTY", "NIFTY"}},
                               {{"stock", "RELIANCE.NS"}, {"RELIANCE"}}}));
  // The escape character that ends the bold text ties each match to a name printed in bold.
  EXPECT_LT(log.text().find("RELIANCE\x1b"), log.text().find("NIFTY\x1b"));

  configure(R"(
commodities:
  - {name: RELIANCE, type: stock, code: RELIANCE.NS}
benchmark: {name: RELIANCE, type: stock, code: RELIANCE.NS}
)");
  std::string before = log.text();
  SyncCommodities(*state);
  std::string run = log.text().substr(before.size());
  // First and last match coincide, so a benchmark that equals a configured commodity adds no
  // second fetch line.
  EXPECT_EQ(run.find("Fetching commodity"), run.rfind("Fetching commodity"));
}

TEST_F(MarketSync, AbsentCommoditiesOnlyLogTheOpeningLines) {
  configure("journal_path: x.ledger\n");
  SyncCommodities(*state);
  SyncPortfolios(*state);
  EXPECT_EQ(log.text(),
            info("Fetching commodities price history") + info("Fetching commodities portfolio"));
  // An nps entry is no mutual fund, so the portfolio step passes over it and logs its opening line
  // alone.
  configure("commodities:\n  - {name: NPS_E, type: nps, code: SM008001}\n");
  std::string before = log.text();
  SyncPortfolios(*state);
  EXPECT_EQ(log.text().substr(before.size()), info("Fetching commodities portfolio"));
}

TEST_F(MarketSync, PortfoliosPerFund) {
  configure(R"(
commodities:
  - {name: NIFTY, type: mutualfund, code: 120716}
  - {name: NPS_E, type: nps, code: SM008001}
)");
  // SetUp migrates just the price table, so this test has to create the portfolio one before
  // seeding it.
  portfolio::Migrate(*db);
  Portfolio other{0, "mutualfund", "555", "X", "Other", "", "", "", 1};
  portfolio::UpsertAll(*db, "mutualfund", "555", {other});
  // Fund 120716 is configured, so this row must give way to the fetched holding, while the one for
  // 555 stays.
  Portfolio stale{0, "mutualfund", "120716", "S", "Stale", "", "", "", 1};
  portfolio::UpsertAll(*db, "mutualfund", "120716", {stale});

  SyncPortfolios(*state);

  EXPECT_EQ(log.text(), info("Fetching commodities portfolio") +
                            info("Fetching portfolio for \x1b[1mNIFTY\x1b[0m") +
                            info("Fetching Mutual Fund portfolio from Lumora"));
  auto held = portfolio::GetPortfolios(*db, "120716");
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].SecurityName, "HDFC Bank");
  // The service sends null for the rating, which is stored as an empty string.
  EXPECT_EQ(held[0].SecurityRating, "");
  ASSERT_EQ(portfolio::GetPortfolios(*db, "555").size(), 1u);

  // A scheme code the service cannot answer: the run ends, stored rows stay.
  configure("commodities:\n  - {name: X, type: mutualfund, code: 555}\n");
  EXPECT_THROW(SyncPortfolios(*state), movra::Error);
  // at(0) throws if the row is gone, which fails the test instead of reading past the end.
  EXPECT_EQ(portfolio::GetPortfolios(*db, "555").at(0).SecurityName, "Other");
}

TEST_F(MarketSync, CostInflationIndex) {
  SyncCII(*state);
  EXPECT_EQ(log.text(), info("Fetching taxation related info") +
                            info("Fetching Cost Inflation Index from Lumora"));
  EXPECT_EQ(cii::GetIndex(*db, "2022-23"), 331u);

  // A second server answers the same path with an error page. The inner ScopedEnv points the step
  // at it for the length of the block.
  CannedServer broken;
  broken.Get("/api/cii/v2.json", "<html>maintenance</html>", 503, "text/html");
  broken.Start();
  {
    ScopedEnv lumora("MOVRA_LUMORA_URL", broken.url());
    EXPECT_THROW(SyncCII(*state), movra::Error);
  }
  {
    ScopedEnv lumora("MOVRA_LUMORA_URL", std::nullopt);
    try {
      SyncCII(*state);
      FAIL() << "an unset service address must be fatal";
    } catch (const movra::Error& e) {
      EXPECT_NE(std::string(e.what()).find("MOVRA_LUMORA_URL"), std::string::npos);
    }
  }
  // The index comes from the first run: neither failed run removed it.
  EXPECT_EQ(cii::GetIndex(*db, "2023-24"), 348u);
}

}  // namespace
}  // namespace movra::model
