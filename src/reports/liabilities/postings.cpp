/*
 * Picks postings by account prefix. The colon belongs to the prefix, so an account such as
 * LiabilitiesOld stays out; only the liability selection is valued.
 */
#include "reports/liabilities/postings.h"

#include "service/postings.h"
#include "service/price.h"

namespace movra::reports::liabilities {

std::vector<Posting> LiabilityPostings(const snapshot::Snapshot& snapshot, const Time& now) {
  return service::PopulateMarketPrice(
      *snapshot.prices, service::SelectLikePrefix(snapshot.postings->postings, "Liabilities:"),
      now);
}

std::vector<Posting> InterestPostings(const snapshot::Snapshot& snapshot) {
  return service::SelectLikePrefix(snapshot.postings->postings, "Expenses:Interest:");
}

}  // namespace movra::reports::liabilities
