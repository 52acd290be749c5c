#include "service/interest.h"

#include "query/query.h"
#include "service/price.h"
#include "utils/generation.h"

namespace movra::service {
namespace {

utils::Generation<InterestCache>& icache() {
  static utils::Generation<InterestCache> cache;
  return cache;
}

InterestCache loadInterestCache(db::Database& db) {
  InterestCache cache;
  for (auto& p : query::Query::Init(db).Like("Income:Interest:%").All())
    cache.postings[p.Date].push_back(std::move(p));
  return cache;
}

}  // namespace

std::shared_ptr<const InterestCache> LoadInterestCache(db::Database& db) {
  return icache().Get([&] { return loadInterestCache(db); });
}

void ClearInterestCache() { icache().Reset(); }

bool IsInterest(const InterestCache& cache, const Posting& posting) {
  if (!IsCurrency(posting.Commodity)) return false;
  if (posting.Account.starts_with("Expenses:Interest:")) return true;
  auto it = cache.postings.find(posting.Date);
  if (it == cache.postings.end()) return false;
  for (const auto& income : it->second)
    if (income.Date == posting.Date && income.Payee == posting.Payee &&
        income.Amount == -posting.Amount)
      return true;
  return false;
}

bool IsInterest(db::Database& db, const Posting& posting) {
  return IsInterest(*LoadInterestCache(db), posting);
}

}  // namespace movra::service
