// The repayment page: every repayment of a loan, then every interest payment.
#pragma once

#include <httplib.h>

#include <vector>

#include "db/db.h"
#include "json/json.h"
#include "model/posting/posting.h"

namespace movra::server::liabilities {

struct RepaymentReport {
  // Liability postings with a positive amount (valued at today's prices),
  // then the interest postings, each part in query order.
  std::vector<Posting> Repayments;
};

RepaymentReport GetRepayment(db::Database& db);

bool WriteJSON(json::Writer& w, const RepaymentReport& report);

// GET "/api/liabilities/repayment".
void RegisterLiabilityRepaymentRoutes(httplib::Server& srv, db::DB db);

}  // namespace movra::server::liabilities
