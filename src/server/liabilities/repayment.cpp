/*
 * Builds the list of loan repayments and interest payments and serves it as JSON. ReadRoute runs
 * GetRepayment under the read guard and writes the answer after the guard is gone.
 */
#include "server/liabilities/repayment.h"

#include "server/api.h"
#include "server/liabilities/postings.h"
#include "service/postings.h"
#include "service/price.h"

namespace movra::server::liabilities {

RepaymentReport GetRepayment(db::Database& db) {
  RepaymentReport report;
  report.Repayments = service::PopulateMarketPrice(
      db, service::Select(service::LoadPostingSnapshot(db)->postings,
                          {.Prefixes = {"Liabilities:"}, .Credit = true}));
  // Appended after the valuation, so interest postings are not priced; the two parts are not
  // merged by date.
  for (auto& p : InterestPostings(db)) report.Repayments.push_back(std::move(p));
  return report;
}

bool WriteJSON(json::Writer& w, const RepaymentReport& report) {
  return w.StartObject() && json::Key(w, "repayments") &&
         model::posting::WriteJSON(w, report.Repayments) && w.EndObject();
}

void RegisterLiabilityRepaymentRoutes(httplib::Server& srv, db::DB db) {
  srv.Get("/api/liabilities/repayment",
          ReadRoute(db, [](db::Database& d) { return GetRepayment(d); }));
}

}  // namespace movra::server::liabilities
