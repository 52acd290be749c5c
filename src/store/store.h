// The owner of everything requests share: the database handle, the
// configuration, the snapshot of the tables that reports compute from (with
// everything derived from it) and the locks that keep syncs and saves apart
// from readers. `serve` and `update` create one
// and pass it down; nothing else in the program keeps state between calls,
// so two stores on two databases answer independently.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "config/config.h"
#include "db/value.h"
#include "snapshot/snapshot.h"
#include "utils/generation.h"

namespace movra::store {

class Store {
 public:
  Store(std::shared_ptr<db::Database> db, config::Config config);
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  db::Database& db() const { return *db_; }
  const config::Config& config() const { return config_; }

  // The snapshot of the current generation, read from the tables once per
  // generation by its first reader (in a server, the publication's Settled)
  // and shared by all (concurrent first readers wait for one read). A request
  // takes it under a read guard and computes from it alone.
  std::shared_ptr<const snapshot::Snapshot> Current();

  // Discards the snapshot and advances the data generation, without the
  // work of a publication; the next reader rebuilds from the tables.
  void ResetCaches();

  // The generation of the data readers see, advanced by every publication:
  // at the server's start and after every change of the tables
  // (RunExclusive). Whatever is derived from the data and kept between
  // requests belongs to one generation.
  uint64_t DataGeneration() const { return generation_.load(std::memory_order_acquire); }

  // What each publication runs, once the tables hold the new data. First
  // Prepare, with readers of the old generation still let in (unless the
  // change shut them out: a Prepare takes no read guard): whatever the new
  // generation needs from the tables before readers see it (what a Prepare
  // throws is logged, and the publication goes on). Then,
  // with readers shut out for a moment: the generation advances, its
  // snapshot not built yet, and Published runs (it must not throw). Once readers are
  // let in again, Settled runs on the publishing thread, whose caller waits
  // for it; what it throws is logged. The new snapshot is built by its first
  // reader (a server's Settled starts it at once), and the readers that come
  // meanwhile wait for that build alone. Added before the first
  // publication; never removed.
  struct Publication {
    std::function<void(uint64_t generation)> Prepare;
    std::function<void(uint64_t generation)> Published;
    std::function<void(uint64_t generation)> Settled;
  };
  void OnPublish(Publication publication);

  // Publishes the tables as they are as a new generation.
  void Publish();

  // The accounting program's error of the last journal sync; none when it
  // read the journal.
  std::optional<std::string> JournalError() const;
  void SetJournalError(std::optional<std::string> error);

  // Runs in the journal step just before the accounting program reads the
  // journal, with the write lock held (the watcher notes what it will read).
  void OnJournalRead(std::function<void()> hook);
  void JournalReading();

  // What the journal reads now, as a text that a later start compares with
  // the one its last sync noted (the journal's path and a stamp of every
  // file it includes); set by the command that makes the store, empty
  // without. The journal step takes it just before the program reads.
  void OnDescribeJournal(std::function<std::string()> describe);
  std::string DescribeJournal() const;

  // Whether the journal is being synced now (the start's catch-up, a sync
  // request, the watcher, a save): the page says so while it shows the data
  // of the last sync. Each mark counts while it lives.
  bool JournalSyncing() const { return syncing_.load(std::memory_order_acquire) > 0; }
  class SyncMark {
   public:
    explicit SyncMark(Store& store) : store_(store) {
      store_.syncing_.fetch_add(1, std::memory_order_acq_rel);
    }
    ~SyncMark() { store_.syncing_.fetch_sub(1, std::memory_order_acq_rel); }
    SyncMark(const SyncMark&) = delete;
    SyncMark& operator=(const SyncMark&) = delete;

   private:
    Store& store_;
  };

  // Held for the whole of a sync and of a journal save (write, then sync),
  // so that journal files, tables and caches change by one writer at a time.
  std::mutex& WriteLock() { return write_; }

  // Held while a sync asks the web services (without the write lock), so
  // that syncs of market data fetch one at a time.
  std::mutex& FetchLock() { return fetch_; }

  // Held by a save, exclusively, from the moment its file changes until the
  // tables follow it, and shared by a reader that pairs the journal's files
  // with the tables, so that it never pairs one journal's text with the
  // other's accounts and payees. Taken before the read guard.
  std::shared_mutex& JournalChange() { return journalChange_; }

  // Held by a request for as long as it computes from the snapshot (taken
  // once or more, always the same one while the guard is held). A
  // publication advances the generation with readers shut out, so every
  // answer is computed wholly from the data before or wholly from the data
  // after it; a change of the tables shuts them out as well while a reader
  // could still build the old generation's snapshot from them. A waiting
  // publication lets no new reader in, so a stream of reads cannot starve
  // it; for the same reason a guard must not be taken while the thread
  // holds one already.
  class ReadGuard {
   public:
    explicit ReadGuard(Store& store);
    ~ReadGuard();
    ReadGuard(const ReadGuard&) = delete;
    ReadGuard& operator=(const ReadGuard&) = delete;

   private:
    Store& store_;
  };

  // Runs change, then publishes the tables as a new generation, also when
  // change throws. Readers go on meanwhile with the snapshot they have (when
  // the current one is built; otherwise they wait for the change).
  // Publications run one at a time.
  void RunExclusive(const std::function<void()>& change);

 private:
  // Runs change (when there is one) and publishes.
  void publish(const std::function<void()>* change);
  // The snapshot of the tables as they are now.
  std::shared_ptr<const snapshot::Snapshot> read(uint64_t generation);

  std::shared_ptr<db::Database> db_;
  config::Config config_;
  utils::Generation<snapshot::Snapshot> snapshot_;
  std::atomic<uint64_t> generation_{0};
  // The generation the snapshot being built belongs to: during a
  // publication, the one it is about to advance to.
  std::atomic<uint64_t> pending_{0};
  std::atomic<int> syncing_{0};
  std::vector<Publication> publications_;  // changed with readers shut out, run one at a time
  // Held for a whole publication, from the change to the new generation,
  // so that no other change meets the tables a snapshot is read from.
  std::mutex publishing_;
  std::mutex write_;
  std::mutex fetch_;
  std::shared_mutex journalChange_;
  mutable std::mutex journal_;  // the three members below
  std::optional<std::string> journalError_;
  std::function<void()> journalRead_;
  std::function<std::string()> describeJournal_;
  // A writer first takes the turnstile, which new readers must pass, and
  // only then waits for the readers inside to leave.
  std::mutex turnstile_;
  std::shared_mutex data_;
};

}  // namespace movra::store
