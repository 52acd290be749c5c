/*
 * Decides whether a posting is interest. Interest income postings are grouped by date in a cache
 * that the store keeps, so a test looks up one date and scans only that day's entries.
 */
#include "service/interest.h"

#include "query/query.h"
#include "store/store.h"

namespace movra::service {

InterestCache BuildInterestCache(db::Database& db, const std::string& currency) {
  InterestCache cache;
  cache.currency = currency;
  for (auto& p : query::Query::Init(db).Like("Income:Interest:%").All())
    cache.postings[p.Date].push_back(std::move(p));
  return cache;
}

std::shared_ptr<const InterestCache> LoadInterestCache(store::Store& store) {
  return store.interest().Get(
      [&] { return BuildInterestCache(store.db(), store.config().DefaultCurrency()); });
}

bool IsInterest(const InterestCache& cache, const Posting& posting) {
  if (posting.Commodity != cache.currency) return false;
  if (posting.Account.starts_with("Expenses:Interest:")) return true;
  auto it = cache.postings.find(posting.Date);
  if (it == cache.postings.end()) return false;
  // The two sides of a payment cancel out: income of -50 matches a posting of +50 with the same
  // date and payee.
  for (const auto& income : it->second)
    if (income.Date == posting.Date && income.Payee == posting.Payee &&
        income.Amount == -posting.Amount)
      return true;
  return false;
}

bool IsInterest(store::Store& store, const Posting& posting) {
  return IsInterest(*LoadInterestCache(store), posting);
}

}  // namespace movra::service
