#include "snapshot/snapshot.h"

#include <algorithm>

namespace movra::snapshot {

const std::vector<model::portfolio::Portfolio>& Snapshot::PortfoliosOf(
    const std::string& parent) const {
  static const std::vector<model::portfolio::Portfolio> none;
  auto it = portfolios.find(parent);
  return it == portfolios.end() ? none : it->second;
}

std::shared_ptr<const Snapshot> Build(Tables tables, config::Config config, uint64_t generation) {
  auto snapshot = std::make_shared<Snapshot>();
  snapshot->generation = generation;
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
    if (held.empty()) snapshot->portfolioParents.push_back(p.ParentCommodityID);
    held.push_back(std::move(p));
  }
  return snapshot;
}

void SortAsQueried(std::vector<Posting>& postings) {
  // The table keeps dates as their stored text, and orders by that text.
  std::vector<std::pair<std::string, size_t>> keys;
  keys.reserve(postings.size());
  for (size_t i = 0; i < postings.size(); ++i)
    keys.emplace_back(timetext::FormatStored(postings[i].Date), i);
  std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    const Posting& x = postings[a.second];
    const Posting& y = postings[b.second];
    if (x.Amount != y.Amount) return x.Amount > y.Amount;
    return x.ID < y.ID;
  });
  std::vector<Posting> sorted;
  sorted.reserve(postings.size());
  for (const auto& [key, i] : keys) sorted.push_back(std::move(postings[i]));
  postings = std::move(sorted);
}

}  // namespace movra::snapshot
