// The price cache and market valuation: every known unit price in memory,
// ordered by date per commodity, built once per generation from the `prices`
// table and, for commodities without fetched rows, from the postings
// themselves. After the build nothing reads the database.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/posting/posting.h"
#include "model/price/price.h"
#include "utils/btree.h"
#include "utils/time.h"

namespace movra::service {

using PriceTree = utils::BTree<Price>;

// One complete, immutable generation of the cache.
struct PriceCache {
  // The default currency the cache was built for.
  std::string currency;
  // By commodity name; one price per instant.
  std::unordered_map<std::string, PriceTree> pricesTree;
  // The benchmarks' prices, apart from the commodities', by their stored id
  // (model::price::BenchmarkID).
  std::unordered_map<std::string, PriceTree> benchmarks;

  // nullptr when the commodity has no entry.
  const PriceTree* Find(const std::string& commodity) const;
  const PriceTree* FindBenchmark(const std::string& id) const;
};

// Builds a generation from the stored prices (by ascending id) and, for the
// commodities without any, from the postings (in any order; the later of two
// postings of one instant, by id, gives its price).
PriceCache BuildPriceCache(std::vector<Price> prices, const std::vector<Posting>& postings,
                           const std::string& currency);

// True exactly when the commodity is the cache's default currency.
bool IsCurrency(const PriceCache& cache, const std::string& commodity);

// The latest price of the commodity on or before date; the empty Price when
// all its prices are later. A commodity without entry is a fatal
// "Price not found <commodity>".
Price GetUnitPrice(const PriceCache& cache, const std::string& commodity, const Time& date);
// All prices of the commodity, newest first; fatal as GetUnitPrice.
std::vector<Price> GetAllPrices(const PriceCache& cache, const std::string& commodity);

// The value of the posting on date in the default currency: its Amount for the
// default currency, for a commodity without entry, and where no price (or a
// price of 0) is known on that date; otherwise unit price times Quantity.
double GetMarketPrice(const PriceCache& cache, const Posting& posting, const Time& date);
// The postings with MarketAmount set to their value at now; a list handed
// over (a selection made for the answer) is filled in place, not copied.
std::vector<Posting> PopulateMarketPrice(const PriceCache& cache, std::vector<Posting> postings,
                                         const Time& now);

// The posting as the "Not found" log line shows it: field values in
// declaration order, blank-separated, in braces.
std::string RecordText(const Posting& posting);

}  // namespace movra::service
