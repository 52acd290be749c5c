// Everything a report reads, as one immutable value: the postings and their
// indexes, the price and interest caches, the cost inflation index, the
// funds' disclosed holdings and the configuration, all of one data
// generation. The store builds one at each publication from the tables and
// hands it out whole; a request takes the current one once and computes
// from it alone, so no report reaches the database or a lock, and tests
// build one in memory from a few postings and prices.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "config/config.h"
#include "model/cii/cii.h"
#include "model/portfolio/portfolio.h"
#include "model/posting/posting.h"
#include "model/price/price.h"
#include "service/interest.h"
#include "service/postings.h"
#include "service/price.h"

namespace movra::snapshot {

// The rows a snapshot is made of, as one read of the tables saw them.
struct Tables {
  std::vector<Posting> postings;      // in the posting query's order (date, amount descending, id)
  std::vector<Price> prices;          // by ascending id
  std::vector<model::cii::CII> ciis;  // by ascending id
  std::vector<model::portfolio::Portfolio> portfolios;  // by ascending id
};

class Snapshot {
 public:
  Snapshot() = default;
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;

  // The data generation it was built for.
  uint64_t generation = 0;
  config::Config config;
  std::shared_ptr<const service::PostingSnapshot> postings;
  std::shared_ptr<const service::PriceCache> prices;
  std::shared_ptr<const service::InterestCache> interest;
  std::vector<model::cii::CII> ciis;
  // The funds with disclosed holdings in order of first appearance, and
  // each fund's holdings in stored order.
  std::vector<std::string> portfolioParents;
  std::map<std::string, std::vector<model::portfolio::Portfolio>> portfolios;

  const std::string& Currency() const { return prices->currency; }
  // The holdings of one fund; empty when none are stored.
  const std::vector<model::portfolio::Portfolio>& PortfoliosOf(const std::string& parent) const;

  // A value computed from this snapshot when first asked for, kept with it
  // and gone with it (the account-prediction model and the like). Concurrent
  // first readers wait for one build; a build that throws is tried again by
  // the next reader.
  template <class T, class Build>
  std::shared_ptr<const T> Derived(Build&& build) const {
    std::shared_ptr<Slot> slot;
    {
      std::lock_guard lock(derivedMutex_);
      auto& found = derived_[std::type_index(typeid(T))];
      if (!found) found = std::make_shared<Slot>();
      slot = found;
    }
    std::lock_guard building(slot->mutex);
    if (!slot->value) slot->value = std::make_shared<const T>(std::forward<Build>(build)());
    return std::static_pointer_cast<const T>(slot->value);
  }

 private:
  struct Slot {
    std::mutex mutex;  // held while building
    std::shared_ptr<const void> value;
  };
  mutable std::mutex derivedMutex_;
  mutable std::unordered_map<std::type_index, std::shared_ptr<Slot>> derived_;
};

// The snapshot of the tables, its caches built.
std::shared_ptr<const Snapshot> Build(Tables tables, config::Config config, uint64_t generation);

}  // namespace movra::snapshot
