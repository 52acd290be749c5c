// The three market-data sync steps against the simulator.
#include "support/marketsim.h"

#include <gtest/gtest.h>

#include "config/config.h"
#include "db/db.h"
#include "model/cii/cii.h"
#include "model/portfolio/portfolio.h"
#include "model/price/price.h"
#include "store/store.h"
#include "support/captured_log.h"
#include "support/scoped_env.h"
#include "support/tempdir.h"
#include "sync/sync.h"
#include "utils/error.h"

namespace movra::model {
using namespace movra::sync;
namespace {

using testing::ScopedEnv;

// The simulator for every service and a fresh database.
class SimulatedSync : public ::testing::Test {
 protected:
  // The simulator is declared first because the variables below take their address from it. It is
  // also destroyed last, after the environment has been restored. The fixed date keeps the answers
  // from depending on the day the test is run.
  testsupport::MarketSim sim{{"--today", "2024-06-14"}};
  ScopedEnv amfi{"MOVRA_AMFI_URL", sim.BaseURL()};
  ScopedEnv nav{"MOVRA_MFNAV_URL", sim.BaseURL()};
  ScopedEnv yahoo{"MOVRA_YAHOO_URL", sim.BaseURL()};
  ScopedEnv lumora{"MOVRA_LUMORA_URL", sim.BaseURL()};
  testing::CapturedLog log;
  testing::TempDir dir;
  db::DB db = db::Database::Open(dir.file("movra.db"));
};

TEST_F(SimulatedSync, AllThreeStepsFillTheirTables) {
  store::Store store(db, config::Config::FromString(R"(
default_currency: INR
commodities:
  - {name: NIFTY, type: mutualfund, code: 120716, harvest: 365, tax_category: equity}
  - {name: PPFAS, type: mutualfund, code: 122639}
  - {name: NPS_HDFC_E, type: nps, code: SM008001}
  - {name: AAPL, type: stock, code: AAPL}
)"));

  SyncCommodities(store);
  SyncPortfolios(store);
  SyncCII(store);

  // Counting by name shows that each of the four commodities got a long history; a total alone
  // could hide one that stayed empty.
  std::map<std::string, size_t> perName;
  for (const auto& p : price::All(*db)) ++perName[p.CommodityName];
  ASSERT_EQ(perName.size(), 4u);
  for (const auto& [name, count] : perName) EXPECT_GT(count, 1000u) << name;
  EXPECT_FALSE(portfolio::GetPortfolios(*db, "120716").empty());
  EXPECT_FALSE(portfolio::GetPortfolios(*db, "122639").empty());
  // Only the two mutual funds have holdings, so the pension fund and the stock add no parent.
  EXPECT_EQ(portfolio::GetAllParentCommodityIDs(*db).size(), 2u);
  EXPECT_EQ(cii::GetIndex(*db, "2024-25"), 363u);

  // A broken answer ends the run and leaves what is stored.
  size_t before = price::All(*db).size();
  // The pension fund comes third, so both mutual funds are fetched and written again before the
  // failure. The total stays the same because those writes replace rows.
  ASSERT_TRUE(sim.SetFault("html-500", "nps-nav"));
  EXPECT_THROW(SyncCommodities(store), movra::Error);
  EXPECT_EQ(price::All(*db).size(), before);
  // The first fault stays on, but it concerns another endpoint and does not affect this step.
  ASSERT_TRUE(sim.SetFault("wrong-type", "cii"));
  EXPECT_THROW(SyncCII(store), movra::Error);
  EXPECT_EQ(cii::GetIndex(*db, "2024-25"), 363u);
}

// Each broken answer of the services, to the step that asks for it: the step
// fails naming the service, and every table keeps its rows. (Keys fetched
// before the broken one are written again, with new ids.)
TEST_F(SimulatedSync, BrokenAnswersKeepEveryTable) {
  store::Store store(db, config::Config::FromString(R"(
default_currency: INR
commodities:
  - {name: NIFTY, type: mutualfund, code: 120716}
  - {name: NPS_HDFC_E, type: nps, code: SM008001}
  - {name: RELIANCE, type: stock, code: RELIANCE.NS}
  - {name: AAPL, type: stock, code: AAPL}
)"));
  SyncCommodities(store);
  SyncPortfolios(store);
  SyncCII(store);

  // Writes the three tables as one text for comparison. The ids are left out because a refetched
  // pair gets new ones. Prices are sorted by type and code before id, so a rewritten pair keeps
  // its place in the text. The last query adds two zero columns so that the loop over four columns
  // fits every query.
  auto dump = [&] {
    std::string out;
    db->With([&](db::Conn& c) {
      for (const char* sql :
           {"SELECT date, commodity_id, value, commodity_name FROM prices "
            "ORDER BY commodity_type, commodity_id, id",
            "SELECT parent_commodity_id, security_name, percentage, security_id FROM portfolios "
            "ORDER BY id",
            "SELECT financial_year, cost_inflation_index, 0, 0 FROM ciis ORDER BY id"})
        c.Query(sql, {}, [&](const db::Row& r) {
          for (int i = 0; i < 4; ++i) out += r.Text(i) + "|";
          out += "\n";
        });
    });
    return out;
  };
  const std::string before = dump();
  // Guards against a hollow pass: with nearly empty tables the comparisons below would prove
  // little.
  ASSERT_GT(before.size(), 10000u);

  struct Case {
    const char* endpoint;
    const char* code;
    void (*step)(store::Store&);
    const char* service;
  };
  // An empty code leaves the fault open to all codes of the endpoint. USDINR=X is not a configured
  // commodity; the price step asks for that exchange rate itself, so a broken answer there must
  // fail the step too. The last column is the text by which the error has to name the service.
  const Case cases[] = {
      {"mfnav", "", SyncCommodities, "from 127.0.0.1"},
      {"nps-nav", "", SyncCommodities, "from Lumora"},
      {"chart", "RELIANCE.NS", SyncCommodities, "from Yahoo"},
      {"chart", "USDINR=X", SyncCommodities, "from Yahoo"},
      {"portfolio", "", SyncPortfolios, "from Lumora"},
      {"cii", "", SyncCII, "from Lumora"},
  };
  for (const char* fault :
       {"html-500", "truncated", "wrong-type", "empty-data", "no-data", "drop-headers", "drop-body",
        "no-answer", "no-result", "empty-quote", "short-close"}) {
    for (const auto& c : cases) {
      // Clears the fault of the previous round, so that each round has exactly one.
      sim.Reset();
      if (!sim.SetFault(fault, c.endpoint, c.code)) continue;  // a fault of the chart only
      std::string where = std::string(fault) + "@" + c.endpoint + "/" + c.code;
      // A fund without holdings is a possible answer, so this one combination must succeed; every
      // other accepted fault must throw.
      bool answered = std::string(fault) == "empty-data" && std::string(c.endpoint) == "portfolio";
      try {
        c.step(store);
        // Reached only when the step returned normally, which is right for the empty portfolio
        // alone.
        EXPECT_TRUE(answered) << where << " did not fail";
      } catch (const movra::Error& e) {
        EXPECT_FALSE(answered) << where << ": " << e.what();
        EXPECT_NE(std::string(e.what()).find(c.service), std::string::npos) << e.what();
      }
      // A plain truth check keeps two very long dumps out of the failure message. It also stops
      // the test here, since later rounds compare with the same text.
      ASSERT_TRUE(dump() == before) << where;
    }
  }
  // The fund's holdings were known: the empty answer left them and said so.
  EXPECT_NE(log.text().find("Lumora sent no holdings for the portfolio of scheme 120716"),
            std::string::npos);
}

}  // namespace
}  // namespace movra::model
