#include <gtest/gtest.h>

#include <algorithm>

#include "reports/diagnosis.h"
#include "service/price.h"
#include "support/captured_log.h"
#include "support/ledger_db.h"
#include "support/marketsim.h"
#include "sync/sync.h"

namespace movra::reports::diagnosis {
namespace {

using testing::MakePosting;

// A stock bought at a trading day's close, as fetched from the chart service
// (whose bars are stamped at the opening, 03:45 UTC in Mumbai), meets that
// day's close: no mismatch, and it is worth what it cost that day.
TEST(Diagnosis, AStockBoughtAtTheDaysCloseMatchesIt) {
  testsupport::MarketSim sim({"--today", "2024-09-06"});
  sim.ExportURLs();
  testing::CapturedLog log;
  testing::LedgerDB ldb(
      "default_currency: INR\ncommodities:\n  - {name: RELIANCE, type: stock, code: "
      "RELIANCE.NS}\n");
  sync::SyncCommodities(ldb.store());
  const Time day = Time::Date(2024, 9, 5);
  auto closes = service::GetAllPrices(*ldb.snapshot().prices, "RELIANCE");
  auto close =
      std::find_if(closes.begin(), closes.end(), [&](const Price& p) { return p.Date == day; });
  ASSERT_NE(close, closes.end());
  ASSERT_NE(close->Value, std::next(close)->Value);  // the day before closed elsewhere
  ldb.SetPostings({MakePosting(day, "Assets:Equity:RELIANCE", "RELIANCE", 10, 10 * close->Value)});
  EXPECT_TRUE(GetDiagnosis(ldb.snapshot(), Time::Now()).empty());
  EXPECT_DOUBLE_EQ(
      service::GetMarketPrice(*ldb.snapshot().prices,
                              MakePosting(day, "Assets:Equity:RELIANCE", "RELIANCE", 10, 0), day),
      10 * close->Value);
}

}  // namespace
}  // namespace movra::reports::diagnosis
