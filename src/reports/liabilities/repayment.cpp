/*
 * Joins two selections into one list, liability credits valued at now and then interest, and
 * writes it as a single JSON member.
 */
#include "reports/liabilities/repayment.h"

#include "reports/liabilities/postings.h"
#include "service/postings.h"
#include "service/price.h"
#include "store/store.h"

namespace movra::reports::liabilities {

RepaymentReport GetRepayment(store::Store& store, const Time& now) {
  RepaymentReport report;
  report.Repayments =
      service::PopulateMarketPrice(store,
                                   service::Select(service::LoadPostingSnapshot(store)->postings,
                                                   {.Prefixes = {"Liabilities:"}, .Credit = true}),
                                   now);
  // Appended after the valuation, so these entries keep their MarketAmount of 0; the loop keeps
  // the returned vector alive, so its elements can be moved out.
  for (auto& p : InterestPostings(store)) report.Repayments.push_back(std::move(p));
  return report;
}

bool WriteJSON(json::Writer& w, const RepaymentReport& report) {
  return w.StartObject() && json::Key(w, "repayments") &&
         model::posting::WriteJSON(w, report.Repayments) && w.EndObject();
}

}  // namespace movra::reports::liabilities
