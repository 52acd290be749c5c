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

std::optional<fs::file_time_type> SyncedAt(const std::string& dbPath) {
  std::error_code ec;
  auto written = fs::last_write_time(dbPath, ec);
  if (ec) return std::nullopt;
  try {
    if (auto read = model::posting::JournalReadAt(*db::Database::Open(dbPath, 1))) return read;
  } catch (const movra::Error& e) {
    log::Warn(e.what());
  }
  return written;
}

namespace {

// Whether the journal or a ".ledger" file beside it changed after `since`:
// a save that a killed server left half done, or an edit made meanwhile.
bool journalNewer(const config::Config& config, fs::file_time_type since) {
  std::error_code ec;
  auto t = fs::last_write_time(config.JournalPath(), ec);
  if (!ec && t > since) return true;
  for (fs::directory_iterator it(editor::JournalDir(config), ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code entry;
    if (it->path().extension() == ".ledger" && it->last_write_time(entry) > since && !entry)
      return true;
  }
  return false;
}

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

void PrepareServe(store::Store& store, std::optional<fs::file_time_type> synced) {
  const config::Config& config = store.config();
  for (const auto& name : editor::RemoveLeftovers(editor::JournalDir(config)))
    log::Info("Removed the leftover temporary file " + name);
  if (!synced || !journalNewer(config, *synced)) return;
  try {
    std::lock_guard lock(store.WriteLock());
    sync::Run(store, {sync::Step::Journal});
  } catch (const movra::Error& e) {
    log::Error(e.what());
  }
}

void RunServe(const config::Config& config) {
  const std::string dbPath = config.DBPath();
  auto synced = dbPath.empty() ? std::nullopt : SyncedAt(dbPath);
  boundMalloc();
  store::Store store(db::Database::Open(dbPath), config);
  model::MigrateServeTables(store.db());
  std::optional<watch::Watcher> watcher;
  if (config.WatchJournal() && !config.JournalPath().empty()) watcher.emplace(store);
  PrepareServe(store, synced);
  http::Listen(store);
}

}  // namespace movra::cli
