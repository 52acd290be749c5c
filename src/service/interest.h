// Recognising interest payments, which must not count as money put into an
// investment. Interest income postings are cached once per generation.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/posting/posting.h"
#include "utils/time.h"

namespace movra::service {

// One complete, immutable generation of the interest cache.
struct InterestCache {
  // Postings on Income:Interest:% accounts by date.
  std::map<Time, std::vector<Posting>> postings;
  std::string currency;  // the default currency it was built for
};

// Takes the interest income postings out of all the postings (in query
// order).
InterestCache BuildInterestCache(const std::vector<Posting>& postings, const std::string& currency);

// True when the posting, in the default currency, is on an account below
// Expenses:Interest: or is the other side of an interest income posting of
// the same date and payee with exactly the negated amount.
bool IsInterest(const InterestCache& cache, const Posting& posting);

}  // namespace movra::service
