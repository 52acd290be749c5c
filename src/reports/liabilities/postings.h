// The two selections the liability reports share. A loan is an account under
// Liabilities; the interest paid on it goes to Expenses:Interest: followed by
// the loan's name without its first segment.
#pragma once

#include <vector>

#include "model/posting/posting.h"
#include "snapshot/snapshot.h"
#include "utils/time.h"

namespace movra::reports::liabilities {

// Account like "Liabilities:%", in query order, valued at now.
std::vector<Posting> LiabilityPostings(const snapshot::Snapshot& snapshot, const Time& now);
// Account like "Expenses:Interest:%", in query order; MarketAmount stays 0.
std::vector<Posting> InterestPostings(const snapshot::Snapshot& snapshot);

}  // namespace movra::reports::liabilities
