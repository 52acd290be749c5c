// The same tables behind a real SQLite file and a store of its own, so that
// no test sees another's caches: for what goes through the store (routes,
// syncs, the store's own caches) and for tests that compare a report with
// the posting query.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/config.h"
#include "db/value.h"
#include "snapshot/snapshot.h"
#include "store/store.h"
#include "support/ledger.h"
#include "support/tempdir.h"

namespace movra::testing {

class LedgerDB {
 public:
  explicit LedgerDB(const std::string& configYAML = "default_currency: INR\n");

  db::Database& db() { return *db_; }
  db::DB shared() { return db_; }
  store::Store& store() { return store_; }
  const config::Config& config() { return store_.config(); }
  // The store's current snapshot.
  const snapshot::Snapshot& snapshot() {
    current_ = store_.Current();
    return *current_;
  }
  // Discards the store's caches, as a sync does after rewriting tables.
  void ResetCaches() { store_.ResetCaches(); }

  // The store's caches stay as they are (ResetCaches discards them).
  void SetPostings(std::vector<Posting> postings) { model::posting::UpsertAll(*db_, postings); }
  // Replaces the fetched prices stored under the code.
  void SetPrices(const std::string& code, const std::vector<Price>& prices) {
    model::price::UpsertAll(*db_, "mutualfund", code, prices);
  }
  // Prices of the benchmark (a mutual fund), stored apart as the sync stores them.
  void SetBenchmarkPrices(const std::string& code, const std::string& name,
                          const std::vector<Price>& prices) {
    model::price::UpsertBenchmark(*db_, "mutualfund", code, name, prices);
  }

 private:
  TempDir dir_;
  db::DB db_;
  store::Store store_;
  std::shared_ptr<const snapshot::Snapshot> current_;
};

}  // namespace movra::testing
