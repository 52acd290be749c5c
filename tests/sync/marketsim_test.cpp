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

TEST(SimulatedSync, AllThreeStepsFillTheirTables) {
  testsupport::MarketSim sim({"--today", "2024-06-14"});
  ScopedEnv amfi("MOVRA_AMFI_URL", sim.BaseURL());
  ScopedEnv nav("MOVRA_MFNAV_URL", sim.BaseURL());
  ScopedEnv yahoo("MOVRA_YAHOO_URL", sim.BaseURL());
  ScopedEnv lumora("MOVRA_LUMORA_URL", sim.BaseURL());
  testing::CapturedLog log;
  testing::TempDir dir;
  auto db = db::Database::Open(dir.file("movra.db"));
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

  std::map<std::string, size_t> perName;
  for (const auto& p : price::All(*db)) ++perName[p.CommodityName];
  ASSERT_EQ(perName.size(), 4u);
  for (const auto& [name, count] : perName) EXPECT_GT(count, 1000u) << name;
  EXPECT_FALSE(portfolio::GetPortfolios(*db, "120716").empty());
  EXPECT_FALSE(portfolio::GetPortfolios(*db, "122639").empty());
  EXPECT_EQ(portfolio::GetAllParentCommodityIDs(*db).size(), 2u);
  EXPECT_EQ(cii::GetIndex(*db, "2024-25"), 363u);

  // A broken answer ends the run and leaves what is stored.
  size_t before = price::All(*db).size();
  ASSERT_TRUE(sim.SetFault("html-500", "nps-nav"));
  EXPECT_THROW(SyncCommodities(store), movra::Error);
  EXPECT_EQ(price::All(*db).size(), before);
  ASSERT_TRUE(sim.SetFault("wrong-type", "cii"));
  EXPECT_THROW(SyncCII(store), movra::Error);
  EXPECT_EQ(cii::GetIndex(*db, "2024-25"), 363u);
}

}  // namespace
}  // namespace movra::model
