/*
 * Sorts interest income postings into lists by date, so that IsInterest compares a posting only
 * with the income of its own date instead of the whole journal.
 */
#include "service/interest.h"

#include "service/postings.h"

namespace movra::service {

InterestCache BuildInterestCache(const std::vector<Posting>& postings,
                                 const std::string& currency) {
  InterestCache cache;
  cache.currency = currency;
  for (const auto& p : postings)
    if (AccountLikePrefix(p.Account, "Income:Interest:")) cache.postings[p.Date].push_back(p);
  return cache;
}

bool IsInterest(const InterestCache& cache, const Posting& posting) {
  if (posting.Commodity != cache.currency) return false;
  if (posting.Account.starts_with("Expenses:Interest:")) return true;
  auto it = cache.postings.find(posting.Date);
  if (it == cache.postings.end()) return false;
  // Amounts compare exactly: income of -50 from a payee marks that payee's posting of 50, but not
  // one of 49.99.
  for (const auto& income : it->second)
    if (income.Date == posting.Date && income.Payee == posting.Payee &&
        income.Amount == -posting.Amount)
      return true;
  return false;
}

}  // namespace movra::service
