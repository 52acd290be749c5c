/*
 * Picks two sets of postings out of the snapshot by account prefix; the liability set is also
 * valued at now, while the interest set is handed back without any valuation.
 */
#include "reports/liabilities/postings.h"

#include "service/postings.h"
#include "service/price.h"
#include "store/store.h"

namespace movra::reports::liabilities {

std::vector<Posting> LiabilityPostings(store::Store& store, const Time& now) {
  return service::PopulateMarketPrice(
      store,
      service::SelectLikePrefix(service::LoadPostingSnapshot(store)->postings, "Liabilities:"),
      now);
}

std::vector<Posting> InterestPostings(store::Store& store) {
  return service::SelectLikePrefix(service::LoadPostingSnapshot(store)->postings,
                                   "Expenses:Interest:");
}

}  // namespace movra::reports::liabilities
