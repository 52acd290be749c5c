/*
 * Fetches market data from the scrapers and hands each result to the model that stores it.
 * Fetching comes before storing for each item, so a failed fetch ends the run with that item's old
 * rows still in place.
 */
#include "log/log.h"
#include "model/cii/cii.h"
#include "model/commodity/commodity.h"
#include "model/portfolio/portfolio.h"
#include "model/price/price.h"
#include "model/sync.h"
#include "scraper/india/india.h"
#include "scraper/mutualfund/mutualfund.h"
#include "scraper/nps/nps.h"
#include "scraper/stock/stock.h"

namespace movra::model {
namespace {

template <class T>
T valueOrFatal(Result<T> result) {
  if (!result.ok()) log::Fatal(*result.error);
  // Moves the value out of the by-value parameter, sparing a copy of a long price list.
  return std::move(result.value);
}

Result<std::vector<Price>> fetchPrices(const Commodity& c) {
  if (c.Type == commodity::kStock) return scraper::stock::GetHistory(c.Code, c.Name);
  if (c.Type == commodity::kMutualFund) return scraper::mutualfund::GetNav(c.Code, c.Name);
  if (c.Type == commodity::kNPS) return scraper::nps::GetNav(c.Code, c.Name);
  // Any other type counts as a success with no prices, so SyncCommodities then clears whatever is
  // stored under that type and code.
  return Result<std::vector<Price>>::Ok({});
}

}  // namespace

void SyncCommodities(db::Database& db) {
  price::Migrate(db);
  log::Info("Fetching commodities price history");
  for (const auto& c : commodity::All()) {
    log::Info("Fetching commodity " + log::Bold(c.Name));
    auto prices = valueOrFatal(fetchPrices(c));
    // Stored one commodity at a time: if the third fetch fails, the first two keep their new
    // prices.
    price::UpsertAll(db, c.Type, c.Code, prices);
  }
}

void SyncPortfolios(db::Database& db) {
  portfolio::Migrate(db);
  log::Info("Fetching commodities portfolio");
  for (const auto& c : commodity::FindByType(commodity::kMutualFund)) {
    log::Info("Fetching portfolio for " + log::Bold(c.Name));
    auto holdings = valueOrFatal(scraper::mutualfund::GetPortfolio(c.Code, c.Name));
    portfolio::UpsertAll(db, c.Type, c.Code, holdings);
  }
}

void SyncCII(db::Database& db) {
  cii::Migrate(db);
  log::Info("Fetching taxation related info");
  auto ciis = valueOrFatal(scraper::india::GetCostInflationIndex());
  cii::UpsertAll(db, ciis);
}

}  // namespace movra::model
