#include <malloc.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

#include "cli/commands.h"
#include "config/config.h"
#include "db/db.h"
#include "editor/editor.h"
#include "editor/temporary.h"
#include "http/server.h"
#include "log/log.h"
#include "model/migrate.h"
#include "model/posting/posting.h"
#include "store/store.h"
#include "sync/sync.h"
#include "utils/error.h"
#include "watch/watch.h"

namespace movra::cli {

namespace fs = std::filesystem;

namespace {

// The server's workers each build answers of many megabytes. Left alone,
// glibc gives each thread its own arena and raises the size from which it
// maps blocks of their own to that of the largest block freed so far, so the
// freed buffers of every answer stay resident in one arena or another. With
// two arenas and a fixed threshold an answer's buffers go back to the system
// as soon as they are freed.
void boundMalloc() {
  mallopt(M_ARENA_MAX, 2);
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
}

}  // namespace

void DescribeJournalReads(store::Store& store) {
  fs::path journal = store.config().JournalPath();
  if (journal.empty()) return;
  store.OnDescribeJournal([journal] { return watch::DescribeJournal(journal); });
}

void ClearLeftovers(store::Store& store) {
  for (const auto& name : editor::RemoveLeftovers(editor::JournalDir(store.config())))
    log::Info("Removed the leftover temporary file " + name);
  DescribeJournalReads(store);
}

bool PrepareServe(store::Store& store) {
  ClearLeftovers(store);
  return JournalBehind(store);
}

bool JournalBehind(store::Store& store) {
  if (store.config().JournalPath().empty()) return false;
  std::optional<std::string> noted;
  try {
    noted = model::posting::JournalSources(store.db());
  } catch (const movra::Error& e) {
    log::Warn(e.what());  // unreadable as none: the sync says more
  }
  if (noted && *noted == store.DescribeJournal()) return false;
  log::Info(noted ? "The journal changed since the last sync"
                  : "The database holds no sync of this journal");
  return true;
}

void CatchUp(store::Store& store) {
  try {
    std::lock_guard lock(store.WriteLock());
    sync::Run(store, {sync::Step::Journal});
  } catch (const movra::Error& e) {
    log::Error(e.what());
  }
}

void RunServe(const config::Config& config) {
  const std::string dbPath = config.DBPath();
  boundMalloc();
  store::Store store(db::Database::Open(dbPath), config);
  model::MigrateServeTables(store.db());
  ClearLeftovers(store);
  if (config.JournalPath().empty()) return http::Listen(store);
  // The port opens at once and serves the tables as the last sync left them
  // while the journal's files are checked (which reads them all: a large
  // journal takes a while) and, when they changed, read again. Marked from
  // before the port opens, so that the page's first question already hears
  // of it.
  std::optional<watch::Watcher> watcher;
  std::optional<store::Store::SyncMark> syncing(std::in_place, store);
  http::Listen(store, [&store, &syncing, &watcher] {
    if (store.config().WatchJournal()) watcher.emplace(store);
    if (JournalBehind(store)) CatchUp(store);
    syncing.reset();
  });
}

}  // namespace movra::cli
