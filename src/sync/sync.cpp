/*
 * Chooses the sync steps for a caller and runs them in two phases. Run hands one shared list of
 * writes to each step in turn, then executes the whole list, in the order it was filled, inside a
 * single RunExclusive call. The Sync functions are the same path with one step.
 */
#include "sync/sync.h"

#include "store/store.h"

namespace movra::sync {

std::vector<Step> UpdateSteps(const UpdateFlags& flags) {
  bool all = !flags.journal && !flags.commodity && !flags.portfolio;
  std::vector<Step> steps;
  if (all || flags.journal) steps.push_back(Step::Journal);
  if (all || flags.commodity) steps.push_back(Step::Commodities);
  if (all || flags.portfolio) steps.push_back(Step::Portfolios);
  if (all) steps.push_back(Step::CII);
  return steps;
}

std::vector<Step> RequestSteps(bool journal, bool prices, bool portfolios) {
  std::vector<Step> steps;
  if (journal) steps.push_back(Step::Journal);
  if (prices) {
    steps.push_back(Step::Commodities);
    steps.push_back(Step::CII);
  }
  if (portfolios) steps.push_back(Step::Portfolios);
  return steps;
}

void Run(store::Store& store, const std::vector<Step>& steps) {
  Writes writes;
  auto writeAll = [&] {
    store.RunExclusive([&] {
      // A write that throws ends the loop, so those queued after it do not run.
      for (auto& write : writes) write();
    });
  };
  try {
    for (Step step : steps) {
      switch (step) {
        case Step::Journal:
          FetchJournal(store, writes);
          break;
        case Step::Commodities:
          FetchCommodities(store, writes);
          break;
        case Step::Portfolios:
          FetchPortfolios(store, writes);
          break;
        case Step::CII:
          FetchCII(store, writes);
          break;
      }
    }
  } catch (...) {
    // The steps before the failing one, and the part of it that was fetched, are still written;
    // the plain rethrow then keeps the original exception's type.
    writeAll();
    throw;
  }
  writeAll();
}

void SyncJournal(store::Store& store) { Run(store, {Step::Journal}); }
void SyncCommodities(store::Store& store) { Run(store, {Step::Commodities}); }
void SyncPortfolios(store::Store& store) { Run(store, {Step::Portfolios}); }
void SyncCII(store::Store& store) { Run(store, {Step::CII}); }

}  // namespace movra::sync
