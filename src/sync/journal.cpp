#include "config/config.h"
#include "db/db.h"
#include "ledger/ledger.h"
#include "log/log.h"
#include "model/posting/posting.h"
#include "store/store.h"
#include "sync/sync.h"

namespace movra::sync {

void SyncJournal(store::Store& store) {
  db::Database& db = store.db();
  model::posting::Migrate(db);
  log::Info("Syncing transactions from journal");
  auto backend = ledger::Cli(store.config());
  auto parsed = backend->Parse(store.config().JournalPath());
  if (parsed.error) log::Fatal(*parsed.error);
  model::posting::UpsertAll(db, parsed.postings);
}

}  // namespace movra::sync
