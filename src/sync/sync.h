// The sync steps that refill the derived tables (the journal into
// `postings`, the market data into `prices`, `portfolios` and `ciis`) and
// the one place that orders them, for `movra update` and for "/api/sync".
// Each step creates or migrates the tables it writes; a failing step throws
// after its own transaction rolled back.
#pragma once

#include <vector>

namespace movra::store {
class Store;
}

namespace movra::sync {

enum class Step { Journal, Commodities, Portfolios, CII };

void SyncJournal(store::Store& store);
void SyncCommodities(store::Store& store);
void SyncPortfolios(store::Store& store);
void SyncCII(store::Store& store);

// `movra update`: the journal (-j), prices (-c), portfolios (-p); no flag
// selects every step, and the cost inflation index is synced only then.
struct UpdateFlags {
  bool journal = false;
  bool commodity = false;
  bool portfolio = false;
};
std::vector<Step> UpdateSteps(const UpdateFlags& flags);

// "/api/sync": prices include the cost inflation index.
std::vector<Step> RequestSteps(bool journal, bool prices, bool portfolios);

// Runs the steps in the given order with the store's readers shut out, then
// resets the store's caches, whatever the steps (none included) and also
// when a step fails. The caller holds the store's write lock where writers
// may overlap.
void Run(store::Store& store, const std::vector<Step>& steps);

}  // namespace movra::sync
