// The two selections the liability reports share. A loan is an account under
// Liabilities; the interest paid on it goes to Expenses:Interest: followed by
// the loan's name without its first segment.
#pragma once

#include <vector>

#include "db/db.h"
#include "model/posting/posting.h"

namespace movra::server::liabilities {

// Account like "Liabilities:%", in query order, valued at today's prices.
std::vector<Posting> LiabilityPostings(db::Database& db);
// Account like "Expenses:Interest:%", in query order; MarketAmount stays 0.
std::vector<Posting> InterestPostings(db::Database& db);

}  // namespace movra::server::liabilities
