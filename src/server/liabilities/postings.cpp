/*
 * Picks the liability and interest postings out of the posting snapshot by account prefix; the
 * liability ones also pass through PopulateMarketPrice, the interest ones are returned as
 * selected.
 */
#include "server/liabilities/postings.h"

#include "service/postings.h"
#include "service/price.h"

namespace movra::server::liabilities {

std::vector<Posting> LiabilityPostings(db::Database& db) {
  return service::PopulateMarketPrice(
      db, service::SelectLikePrefix(service::LoadPostingSnapshot(db)->postings, "Liabilities:"));
}

std::vector<Posting> InterestPostings(db::Database& db) {
  return service::SelectLikePrefix(service::LoadPostingSnapshot(db)->postings,
                                   "Expenses:Interest:");
}

}  // namespace movra::server::liabilities
