// The repayment page: every repayment of a loan, then every interest payment.
#pragma once

#include <vector>

#include "json/json.h"
#include "model/posting/posting.h"
#include "snapshot/snapshot.h"
#include "utils/time.h"

namespace movra::reports::liabilities {

struct RepaymentReport {
  // Liability postings with a positive amount (valued at today's prices),
  // then the interest postings, each part in query order.
  std::vector<Posting> Repayments;
};

RepaymentReport GetRepayment(const snapshot::Snapshot& snapshot, const Time& now);

bool WriteJSON(json::Writer& w, const RepaymentReport& report);

}  // namespace movra::reports::liabilities
