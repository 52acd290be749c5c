/*
 * Asks the retirement progress route for a stored journal and checks the members, the daily
 * savings timeline and the withdrawal rate it answers.
 */
#include <gtest/gtest.h>

#include "reports/report_fixture.h"
#include "reports/retirement/progress_journal.h"
#include "support/ledger_db.h"
#include "support/test_server.h"
#include "utils/time.h"

namespace movra::reports::retirement {
namespace {

using testing::LedgerDB;

TEST(RetirementProgress, Route) {
  LedgerDB ledger(kCommodities);
  StoreJournal(ledger);
  testing::TestServer srv(ledger.store());
  auto doc = srv.GetJSON("/api/retirement/progress");
  EXPECT_EQ(
      testing::MemberNames(doc),
      (std::vector<std::string>{"savings_timeline", "savings_total", "swr", "yearly_expense"}));
  ASSERT_TRUE(doc["savings_timeline"].IsArray());
  // The timeline has one point a day from 800 days ago to today, both ends included: 800 + 1 =
  // 801.
  EXPECT_EQ(doc["savings_timeline"].Size(), 801u);
  EXPECT_STREQ(doc["savings_timeline"][0]["date"].GetString(),
               timetext::FormatRFC3339(daysAgo(800)).c_str());
  // Point 0 lies 800 days back, so point 790 is the value of 10 days ago.
  EXPECT_DOUBLE_EQ(doc["savings_timeline"][790]["value"].GetDouble(), 14000);
  EXPECT_DOUBLE_EQ(doc["swr"].GetDouble(), 4);
}

}  // namespace
}  // namespace movra::reports::retirement
