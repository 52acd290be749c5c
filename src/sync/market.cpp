/*
 * Fetches market data in one phase and leaves storing it to another. Each function calls its
 * model's Migrate, asks the scrapers, and appends closures to writes that own the fetched rows and
 * store them when the caller runs them. The closures hold the store by reference, so it must
 * outlive them. A failed fetch throws out of the function, while the writes queued before it stay
 * in the list.
 */
#include <algorithm>

#include "log/log.h"
#include "model/cii/cii.h"
#include "model/commodity/commodity.h"
#include "model/portfolio/portfolio.h"
#include "model/price/price.h"
#include "scraper/india/india.h"
#include "scraper/mutualfund/mutualfund.h"
#include "scraper/nps/nps.h"
#include "scraper/stock/stock.h"
#include "store/store.h"
#include "sync/sync.h"
#include "utils/error.h"

namespace movra::sync {
namespace {

namespace commodity = model::commodity;
namespace price = model::price;
namespace portfolio = model::portfolio;
namespace cii = model::cii;

// A fetch that failed ends the sync's step, as every failure of a step does
// (sync::Run writes what came before it and hands the error on).
template <class T>
T valueOrFatal(Result<T> result) {
  if (!result.ok()) throw *result.error;
  return std::move(result.value);
}

// A commodity without a type is no failure: it yields an empty list, and the caller still queues a
// write for it. Only the stock source is told the currency.
Result<std::vector<Price>> fetchPrices(const Commodity& c, const std::string& currency) {
  if (!c.Type) return Result<std::vector<Price>>::Ok({});
  switch (*c.Type) {
    case config::CommodityType::Stock:
      return scraper::stock::GetHistory(c.Code, c.Name, currency);
    case config::CommodityType::MutualFund:
      return scraper::mutualfund::GetNav(c.Code, c.Name);
    case config::CommodityType::NPS:
      return scraper::nps::GetNav(c.Code, c.Name);
  }
  return Result<std::vector<Price>>::Ok({});
}

}  // namespace

void FetchCommodities(store::Store& store, Writes& writes) {
  price::Migrate(store.db());
  log::Info("Fetching commodities price history");
  std::vector<Commodity> commodities = commodity::All(store.config());
  for (const auto& c : commodities) {
    log::Info("Fetching commodity " + log::Bold(c.Name));
    // If the third of five commodities fails, two writes are queued and the last two are never
    // asked for.
    auto prices = valueOrFatal(fetchPrices(c, store.config().DefaultCurrency()));
    // The commodity is captured by copy, since the loop and its list are gone by the time the
    // write runs.
    writes.push_back([&store, c, prices = std::move(prices)] {
      price::UpsertAll(store.db(), c.Type ? std::string(config::Name(*c.Type)) : "", c.Code,
                       prices);
    });
  }
  // A benchmark that is one of the commodities shares its prices; any other
  // is stored apart from them (model/price).
  const auto& b = store.config().Benchmark();
  // The match is on type and code; a differing name does not make the benchmark a separate one.
  if (!b || std::any_of(commodities.begin(), commodities.end(),
                        [&](const Commodity& c) { return c.Type == b->Type && c.Code == b->Code; }))
    return;
  log::Info("Fetching commodity " + log::Bold(b->Name));
  auto prices = valueOrFatal(fetchPrices(*b, store.config().DefaultCurrency()));
  // Mutable so that the prices can be moved out when it runs, which makes the closure good for one
  // run.
  writes.push_back([&store, b = *b, prices = std::move(prices)]() mutable {
    price::UpsertBenchmark(store.db(), config::Name(*b.Type), b.Code, b.Name, std::move(prices));
  });
}

void FetchPortfolios(store::Store& store, Writes& writes) {
  portfolio::Migrate(store.db());
  log::Info("Fetching commodities portfolio");
  for (const auto& c : commodity::FindByType(store.config(), config::CommodityType::MutualFund)) {
    log::Info("Fetching portfolio for " + log::Bold(c.Name));
    auto holdings = valueOrFatal(scraper::mutualfund::GetPortfolio(c.Code, c.Name));
    // The stored holdings are looked up when the write runs, not at the fetch, so the check sees
    // the table as it is then. An empty answer for a fund with none stored still goes on to
    // UpsertAll.
    writes.push_back([&store, c, holdings = std::move(holdings)] {
      // Some funds disclose no holdings, but an empty answer where holdings
      // were known is more likely a broken one.
      if (holdings.empty() && !portfolio::GetPortfolios(store.db(), c.Code).empty()) {
        log::Warn("Lumora sent no holdings for the portfolio of scheme " + c.Code +
                  "; the stored holdings are kept");
        // Leaves this fund's write only; the other funds have closures of their own.
        return;
      }
      portfolio::UpsertAll(store.db(), std::string(config::Name(*c.Type)), c.Code, holdings);
    });
  }
}

void FetchCII(store::Store& store, Writes& writes) {
  cii::Migrate(store.db());
  log::Info("Fetching taxation related info");
  auto ciis = valueOrFatal(scraper::india::GetCostInflationIndex());
  // Queued only after the whole index has been fetched, so a failure leaves no write for it.
  writes.push_back([&store, ciis = std::move(ciis)] { cii::UpsertAll(store.db(), ciis); });
}

}  // namespace movra::sync
