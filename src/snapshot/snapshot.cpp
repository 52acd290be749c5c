/*
 * Assembles a snapshot by moving the rows out of the tables it is given, so whatever still reads
 * the postings there has to run before they are moved.
 */
#include "snapshot/snapshot.h"

namespace movra::snapshot {

const std::vector<model::portfolio::Portfolio>& Snapshot::PortfoliosOf(
    const std::string& parent) const {
  // Shared by all lookups that find nothing, so the returned reference stays valid after the call.
  static const std::vector<model::portfolio::Portfolio> none;
  auto it = portfolios.find(parent);
  return it == portfolios.end() ? none : it->second;
}

std::shared_ptr<const Snapshot> Build(Tables tables, config::Config config, uint64_t generation) {
  auto snapshot = std::make_shared<Snapshot>();
  snapshot->generation = generation;
  // Copied out first, because config is moved away on the next line.
  const std::string currency = config.DefaultCurrency();
  snapshot->config = std::move(config);
  snapshot->prices = std::make_shared<const service::PriceCache>(
      service::BuildPriceCache(std::move(tables.prices), tables.postings, currency));
  snapshot->interest = std::make_shared<const service::InterestCache>(
      service::BuildInterestCache(tables.postings, currency));
  auto postings = std::make_shared<service::PostingSnapshot>();
  postings->prices = snapshot->prices;
  postings->postings = std::move(tables.postings);
  service::IndexPostings(*postings);
  snapshot->postings = std::move(postings);
  snapshot->ciis = std::move(tables.ciis);
  for (auto& p : tables.portfolios) {
    auto& held = snapshot->portfolios[p.ParentCommodityID];
    // An empty list means the parent is new: parents A, B, A are recorded as A, B.
    if (held.empty()) snapshot->portfolioParents.push_back(p.ParentCommodityID);
    held.push_back(std::move(p));
  }
  return snapshot;
}

}  // namespace movra::snapshot
