#include "server/liabilities/postings.h"

#include "query/query.h"
#include "service/price.h"

namespace movra::server::liabilities {

std::vector<Posting> LiabilityPostings(db::Database& db) {
  return service::PopulateMarketPrice(db, query::Query::Init(db).Like("Liabilities:%").All());
}

std::vector<Posting> InterestPostings(db::Database& db) {
  return query::Query::Init(db).Like("Expenses:Interest:%").All();
}

}  // namespace movra::server::liabilities
