/*
 * Checks that a transaction listing is refused as a whole when one amount cannot be written as
 * JSON.
 */
#include "reports/listing.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "reports/listing_journal.h"
#include "support/ledger.h"

namespace movra::reports {
namespace {

TEST(Listing, ANumberJSONCannotCarryFailsTheAnswer) {
  testing::Ledger ledger;
  auto postings = testing::ListingJournal();
  // JSON has no form for infinity; one such posting is enough.
  postings[5].Amount = std::numeric_limits<double>::infinity();
  ledger.SetPostings(postings);
  std::string out;
  EXPECT_FALSE(WriteJSON(out, GetTransactions(ledger.snapshot(), Time::Now())));
}

}  // namespace
}  // namespace movra::reports
