// The store's interest cache is built once per generation of the tables.
#include <gtest/gtest.h>

#include "service/interest.h"
#include "support/ledger_db.h"

namespace movra::service {
namespace {

using testing::LedgerDB;
using testing::MakePosting;

TEST(IsInterest, TheStoresCacheIsBuiltOnceUntilReset) {
  LedgerDB l;
  Time d = Time::Date(2023, 6, 30);
  l.SetPostings({MakePosting(d, "Income:Interest:Bank", "INR", -100, -100, "Bank"),
                 MakePosting(d, "Assets:Checking", "INR", 100, 100, "Bank")});
  Posting receipt = MakePosting(d, "Assets:Checking", "INR", 100, 100, "Bank");
  EXPECT_TRUE(IsInterest(*l.snapshot().interest, receipt));
  // Emptying the table does not touch the cache already built, so the receipt still pairs with an
  // income row that is gone. A cache rebuilt on each read would fail the next check.
  l.SetPostings({});
  EXPECT_TRUE(IsInterest(*l.snapshot().interest, receipt));
  // Only after the reset does the next snapshot read the empty table.
  l.ResetCaches();
  EXPECT_FALSE(IsInterest(*l.snapshot().interest, receipt));
}

}  // namespace
}  // namespace movra::service
