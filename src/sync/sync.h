// The sync steps that refill the derived tables (the journal into
// `postings`, the market data into `prices`, `portfolios` and `ciis`) and
// the one place that orders them, for `movra update` and for "/api/sync".
// Each step creates or migrates the tables it writes; a failing step throws
// after its own transaction rolled back.
#pragma once

#include <functional>
#include <vector>

namespace movra::store {
class Store;
}

namespace movra::sync {

enum class Step { Journal, Commodities, Portfolios, CII };

// A step in two parts: Fetch* runs the accounting program or asks the web
// services, and appends to `writes` what puts each result into the tables
// (one write per commodity, say), so that a failing fetch leaves the writes
// of what came before it. Only the writes change what readers see.
using Writes = std::vector<std::function<void()>>;
void FetchJournal(store::Store& store, Writes& writes);
void FetchCommodities(store::Store& store, Writes& writes);
void FetchPortfolios(store::Store& store, Writes& writes);
void FetchCII(store::Store& store, Writes& writes);

// One step, as Run does it.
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

// Who holds the store's write lock during Run: the caller (`movra update`,
// where no other writer runs, a save, the watcher), or Run itself, which then
// asks the web services before it takes the lock, so that saves and journal
// syncs never wait on the network.
enum class WriteLock { HeldByCaller, TakenForWrites };

// Runs the steps: every fetch first, with readers served meanwhile, then
// every write in one change of the store (store::Store::RunExclusive:
// readers keep the data before it), and then the store publishes the tables
// as a new data generation (its snapshot built by its first reader),
// whatever the steps (none included) and also when a step fails. What was fetched for the steps
// before a failing one (in the given order) is written, as a failing write keeps those before it. A
// run with the journal step marks the store as syncing it until it returns. HeldByCaller fetches in
// the given order; TakenForWrites fetches the market data first, one such Run at a time
// (store.FetchLock()), then takes the write lock for the journal's fetch and every write.
void Run(store::Store& store, const std::vector<Step>& steps,
         WriteLock lock = WriteLock::HeldByCaller);

}  // namespace movra::sync
