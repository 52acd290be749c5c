/*
 * Serves a small stored journal over HTTP and checks the shape of the allocation answer: the names
 * of its members in their order at three levels, and the length of the timeline.
 */
#include <gtest/gtest.h>

#include "reports/allocation_journal.h"
#include "reports/report_fixture.h"
#include "support/ledger_db.h"
#include "support/test_server.h"

namespace movra::reports::allocation {
namespace {

using testing::LedgerDB;

TEST(Allocation, Route) {
  LedgerDB ledger(kConfig);
  StoreSmallJournal(ledger);
  testing::TestServer srv(ledger.store());
  auto doc = srv.GetJSON("/api/allocation");
  using Members = std::vector<std::string>;
  EXPECT_EQ(testing::MemberNames(doc),
            (Members{"aggregates", "aggregates_timeline", "allocation_targets"}));
  ASSERT_TRUE(doc["aggregates_timeline"].IsArray());
  // The count belongs to the journal that StoreSmallJournal writes; other dates there would change
  // it.
  EXPECT_EQ(doc["aggregates_timeline"].Size(), 11u);
  EXPECT_EQ(testing::MemberNames(doc["allocation_targets"][1]),
            (Members{"name", "target", "current", "aggregates"}));
  EXPECT_EQ(testing::MemberNames(doc["aggregates"]["Assets"]),
            (Members{"date", "account", "amount", "market_amount"}));
}

}  // namespace
}  // namespace movra::reports::allocation
