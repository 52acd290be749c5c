// Recognising interest payments, which must not count as money put into an
// investment. Interest income postings are cached once per generation.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "db/db.h"
#include "model/posting/posting.h"
#include "utils/time.h"

namespace movra::service {

// One complete, immutable generation of the interest cache.
struct InterestCache {
  // Postings on Income:Interest:% accounts by date.
  std::map<Time, std::vector<Posting>> postings;
};

// True when the posting, in the default currency, is on an account below
// Expenses:Interest: or is the other side of an interest income posting of
// the same date and payee with exactly the negated amount.
bool IsInterest(db::Database& db, const Posting& posting);

// Discards the cache; the next IsInterest rebuilds it.
void ClearInterestCache();

// The current generation, built when needed, for callers that test many
// postings in one computation.
std::shared_ptr<const InterestCache> LoadInterestCache(db::Database& db);
bool IsInterest(const InterestCache& cache, const Posting& posting);

}  // namespace movra::service
