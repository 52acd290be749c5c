/*
 * Joins two selections into one list, loan repayments first and interest after them, without
 * sorting the whole by date.
 */
#include "reports/liabilities/repayment.h"

#include "reports/liabilities/postings.h"
#include "service/postings.h"
#include "service/price.h"

namespace movra::reports::liabilities {

RepaymentReport GetRepayment(const snapshot::Snapshot& snapshot, const Time& now) {
  RepaymentReport report;
  report.Repayments = service::PopulateMarketPrice(
      *snapshot.prices,
      service::Select(snapshot.postings->postings, {.Prefixes = {"Liabilities:"}, .Credit = true}),
      now);
  // The loop variable is a non-const reference into a temporary list, so each posting can be moved
  // out of it.
  for (auto& p : InterestPostings(snapshot)) report.Repayments.push_back(std::move(p));
  return report;
}

bool WriteJSON(json::Writer& w, const RepaymentReport& report) {
  return w.StartObject() && json::Key(w, "repayments") &&
         model::posting::WriteJSON(w, report.Repayments) && w.EndObject();
}

}  // namespace movra::reports::liabilities
