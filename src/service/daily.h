// The market value of a growing set of postings, asked for day after day.
// Each commodity's running quantity and cost stand in for its postings and
// are valued with one price lookup per day, so a daily series costs
// postings + days × commodities instead of days × postings. Value(day) is the
// sum of GetMarketPrice(posting, day) over the postings added, up to the
// order of floating-point additions.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "model/posting/posting.h"
#include "model/price/price.h"
#include "service/price.h"
#include "utils/time.h"

namespace movra::service {

class DailyValuation {
 public:
  // The cache must outlive the valuation.
  explicit DailyValuation(const PriceCache& cache) : cache_(&cache) {}

  // From now on the posting counts in every Value. A commodity without any
  // cached price is valued at its amount; its "Not found" line is written
  // here, once per posting.
  void Add(const Posting& posting);
  // An amount that counts at face value on every day.
  void AddAtCost(double amount) { atCost_ += amount; }

  // The value on day. Lookups are cheapest when days do not go back between
  // calls, which is how a series asks.
  double Value(const Time& day);

 private:
  struct Holding {
    const std::vector<Price>* prices;  // ascending by date
    size_t next = 0;                   // first price dated after the last day asked
    double quantity = 0;
    double amount = 0;
  };

  const PriceCache* cache_;
  double atCost_ = 0;
  std::vector<Holding> holdings_;
  std::unordered_map<std::string, size_t> holdingOf_;
  Time lastDay_;
};

}  // namespace movra::service
