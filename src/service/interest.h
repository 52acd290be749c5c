// Recognising interest payments, which must not count as money put into an
// investment. Interest income postings are cached once per generation.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/posting/posting.h"
#include "utils/time.h"

namespace movra::db {
class Database;
}
namespace movra::store {
class Store;
}

namespace movra::service {

// One complete, immutable generation of the interest cache.
struct InterestCache {
  // Postings on Income:Interest:% accounts by date.
  std::map<Time, std::vector<Posting>> postings;
  std::string currency;  // the default currency it was built for
};

// True when the posting, in the default currency, is on an account below
// Expenses:Interest: or is the other side of an interest income posting of
// the same date and payee with exactly the negated amount.
bool IsInterest(store::Store& store, const Posting& posting);

// Reads the interest income postings of the table.
InterestCache BuildInterestCache(db::Database& db, const std::string& currency);

// The store's current generation, built when needed, for callers that test
// many postings in one computation.
std::shared_ptr<const InterestCache> LoadInterestCache(store::Store& store);
bool IsInterest(const InterestCache& cache, const Posting& posting);

}  // namespace movra::service
