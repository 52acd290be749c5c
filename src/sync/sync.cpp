/*
 * Picks the steps for a command-line or web request and runs them in two phases. Run first lets
 * each step's Fetch function queue closures in a slot of its own, then executes the queued
 * closures in the order of the steps, inside a single exclusive change of the store. Because the
 * slots follow the given order and not the order of fetching, one index decides both what is
 * skipped and what is written after a failure.
 */
#include "sync/sync.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <optional>

#include "model/generation/generation.h"
#include "store/store.h"

namespace movra::sync {

std::vector<Step> UpdateSteps(const UpdateFlags& flags) {
  // Setting all three flags is not the same as setting none: `all` is then false and the index
  // step is left out.
  bool all = !flags.journal && !flags.commodity && !flags.portfolio;
  std::vector<Step> steps;
  if (all || flags.journal) steps.push_back(Step::Journal);
  if (all || flags.commodity) steps.push_back(Step::Commodities);
  if (all || flags.portfolio) steps.push_back(Step::Portfolios);
  if (all) steps.push_back(Step::CII);
  return steps;
}

// With no argument set the list is empty, where UpdateSteps would select every step.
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

namespace {

void fetch(store::Store& store, Step step, Writes& writes) {
  switch (step) {
    case Step::Journal:
      return FetchJournal(store, writes);
    case Step::Commodities:
      return FetchCommodities(store, writes);
    case Step::Portfolios:
      return FetchPortfolios(store, writes);
    case Step::CII:
      return FetchCII(store, writes);
  }
}

}  // namespace

void Run(store::Store& store, const std::vector<Step>& steps, WriteLock lock) {
  std::vector<Writes> fetched(steps.size());
  // One past the step whose fetch failed: the steps from there on are not
  // fetched (when they come later) and write nothing.
  size_t failed = steps.size();
  std::exception_ptr failure;
  auto fetchStep = [&](size_t i) {
    // With {Journal, Commodities, Portfolios} under TakenForWrites, a failure of Commodities sets
    // `failed` to 2: Portfolios is skipped, Journal at 0 is still fetched, and slots 0 and 1 are
    // written.
    if (i >= failed) return;
    try {
      fetch(store, steps[i], fetched[i]);
    } catch (...) {
      // What it fetched before it failed is written, as before a later step.
      failed = i + 1;
      // Kept until the end, so that the writes below run before the caller sees the error.
      failure = std::current_exception();
    }
  };
  // Declared before the write lock and so destroyed after it: the mark outlasts the lock's
  // release, also when an exception leaves.
  std::optional<store::Store::SyncMark> syncing;
  if (std::find(steps.begin(), steps.end(), Step::Journal) != steps.end()) syncing.emplace(store);
  std::unique_lock<std::mutex> writing;
  if (lock == WriteLock::TakenForWrites) {
    if (std::any_of(steps.begin(), steps.end(), [](Step s) { return s != Step::Journal; })) {
      // Released at the end of this block, before the write lock is waited for.
      std::lock_guard fetching(store.FetchLock());
      for (size_t i = 0; i < steps.size(); ++i)
        if (steps[i] != Step::Journal) fetchStep(i);
    }
    writing = std::unique_lock(store.WriteLock());
    for (size_t i = 0; i < steps.size(); ++i)
      if (steps[i] == Step::Journal) fetchStep(i);
  } else {
    for (size_t i = 0; i < steps.size(); ++i) fetchStep(i);
  }
  store.RunExclusive([&] {
    size_t written = std::min(failed, steps.size());
    // Counted first, so that what was built from the tables before (the
    // server's kept answers) is not taken for their new state.
    if (std::any_of(fetched.begin(), fetched.begin() + ptrdiff_t(written),
                    [](const Writes& w) { return !w.empty(); }))
      model::generation::Advance(store.db());
    for (size_t i = 0; i < written; ++i)
      for (auto& write : fetched[i]) write();
  });
  if (failure) std::rethrow_exception(failure);
}

void SyncJournal(store::Store& store) { Run(store, {Step::Journal}); }
void SyncCommodities(store::Store& store) { Run(store, {Step::Commodities}); }
void SyncPortfolios(store::Store& store) { Run(store, {Step::Portfolios}); }
void SyncCII(store::Store& store) { Run(store, {Step::CII}); }

}  // namespace movra::sync
