// A market service that accepts and never answers holds up no save and no
// journal sync: "/api/sync" asks the services before it takes the lock that
// those need, and only writes under it.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "config/config.h"
#include "db/db.h"
#include "model/migrate.h"
#include "scraper/bad_server.h"
#include "store/store.h"
#include "support/scoped_env.h"
#include "support/tempdir.h"
#include "support/test_server.h"

namespace movra::sync {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

TEST(SyncLocks, AServiceThatNeverAnswersHoldsUpNoJournalSync) {
  testing::BadServer service(testing::BadServer::Mode::Silent);
  testing::ScopedEnv url("MOVRA_MFNAV_URL", service.url());
  testing::ScopedEnv limit("MOVRA_FETCH_TIME_LIMIT", "4");
  testing::TempDir dir;
  std::string journal = dir.write("main.ledger",
                                  "2023/04/01 Pay\n    Assets:Bank    5 INR\n"
                                  "    Income:Pay\n");
  auto db = db::Database::Open(dir.file("movra.db"));
  model::MigrateServeTables(*db);
  store::Store store(db, config::Config::FromString("journal_path: " + journal +
                                                    "\ncommodities:\n  - name: NIFTY\n"
                                                    "    type: mutualfund\n    code: 120716\n"));
  testing::TestServer server(store);

  int pricesStatus = 0;
  std::thread prices([&] {
    auto res = server.client().Post("/api/sync", "{\"prices\": true}", "application/json");
    if (res) pricesStatus = res->status;
  });
  std::this_thread::sleep_for(500ms);
  auto start = Clock::now();
  auto res = server.client().Post("/api/sync", "{\"journal\": true}", "application/json");
  auto took = Clock::now() - start;
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << res->body;
  EXPECT_LT(took, 3s);
  EXPECT_NE(server.Get("/api/ledger")->body.find("Assets:Bank"), std::string::npos);
  prices.join();
  // The fetch ended at its time limit, and said so.
  EXPECT_EQ(pricesStatus, 500);
}

}  // namespace
}  // namespace movra::sync
