// A benchmark never changes a holding: whatever it is named, every route but
// the returns answers the same bytes with it as without it.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "db/db.h"
#include "http/routes.h"
#include "model/migrate.h"
#include "model/price/price.h"
#include "store/store.h"
#include "support/captured_log.h"
#include "support/marketsim.h"
#include "support/tempdir.h"
#include "support/test_server.h"
#include "sync/sync.h"

namespace movra::reports {
namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Some answers carry the time they were made; the runs are seconds apart.
std::string withoutNow(const std::string& text) {
  std::string today = timetext::FormatRFC3339(Time::Now()).substr(0, 10);
  return std::regex_replace(text, std::regex(today + "T[0-9:]+Z"), "NOW");
}

std::string withoutIDs(std::string text) {
  static const std::regex id("\"id\":[0-9]+");
  return std::regex_replace(text, id, "\"id\":_");
}

TEST(BenchmarkApart, EveryRouteButTheReturnsIsTheSameWithAnyBenchmark) {
  testsupport::MarketSim sim({"--today", "2024-06-14"});
  sim.ExportURLs();
  testing::CapturedLog log;
  testing::TempDir dir;
  const std::string sample = std::string(MOVRA_SOURCE_DIR) + "/examples/sample/";
  const std::string journal = dir.write("personal.ledger", readFile(sample + "personal.ledger"));
  std::string yaml = readFile(sample + "movra.yaml");
  const std::string relative = "journal_path: personal.ledger";
  yaml.replace(yaml.find(relative), relative.size(), "journal_path: '" + journal + "'");

  // The answers of every GET route but the returns and the status, with
  // the benchmark given (none for ""). `legacy` first stores the benchmark's
  // prices as earlier versions did: under its own type, code and name.
  auto answers = [&](const std::string& benchmark, bool legacy) {
    static int n = 0;
    auto db = db::Database::Open(dir.file("movra" + std::to_string(n++) + ".db"));
    model::MigrateServeTables(*db);
    store::Store store(db, config::Config::FromString(yaml + benchmark));
    if (legacy) {
      Price p;
      p.Date = Time::Date(2024, 1, 1);
      p.CommodityType = "mutualfund";
      p.CommodityID = "119533";
      p.CommodityName = "NIFTY";
      p.Value = 1;
      model::price::UpsertAll(*db, "mutualfund", "119533", {p});
    }
    sync::Run(store, {sync::Step::Journal, sync::Step::Commodities});
    testing::TestServer server(store);
    auto client = server.client();
    std::map<std::string, std::string> out;
    // The returns do see the benchmark, priced.
    if (auto res = client.Get("/api/returns/overview"); res && !benchmark.empty()) {
      EXPECT_NE(res->body.find("\"first_price_date\":\""), std::string::npos) << res->body;
    }
    for (const auto& route : http::Routes(store)) {
      std::string path(route.Path);
      if (route.Method != "GET" || !path.starts_with("/api/") || path == http::kStatusPath ||
          path.starts_with("/api/returns/"))
        continue;
      auto res = client.Get(path);
      EXPECT_TRUE(res) << path;
      if (res) out[path] = std::to_string(res->status) + "\n" + withoutNow(res->body);
    }
    return out;
  };

  const auto without = answers("", false);
  ASSERT_GT(without.size(), 15u);
  ASSERT_NE(without.at("/api/price").find("NIFTY"), std::string::npos);
  struct Case {
    const char* name;
    std::string benchmark;
    bool legacy = false;
  } cases[] = {
      {"named like a held fund, another code",
       "benchmark: {name: NIFTY, type: mutualfund, code: 119533}\n"},
      {"the same, over prices an earlier version stored under the fund's name",
       "benchmark: {name: NIFTY, type: mutualfund, code: 119533}\n", true},
      {"named like a commodity priced by the journal",
       "benchmark: {name: APT, type: mutualfund, code: 119533}\n"},
      {"a name of its own", "benchmark: {name: IDX, type: mutualfund, code: 119533}\n"},
      {"a held fund's code under another name",
       "benchmark: {name: INDEX, type: mutualfund, code: 122639}\n"},
      {"a stock named like a held fund", "benchmark: {name: PPFAS, type: stock, code: INFY.NS}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto with = answers(c.benchmark, c.legacy);
    ASSERT_EQ(with.size(), without.size());
    for (const auto& [path, answer] : without) {
      // The row stored first takes an id; the ids of the rows after it differ.
      if (c.legacy && (path == "/api/price" || path == "/api/query/prices"))
        EXPECT_EQ(withoutIDs(with.at(path)), withoutIDs(answer));
      else
        EXPECT_EQ(with.at(path), answer) << path;
    }
  }
}

}  // namespace
}  // namespace movra::reports
