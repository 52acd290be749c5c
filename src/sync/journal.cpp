#include "config/config.h"
#include "ledger/ledger.h"
#include "log/log.h"
#include "model/posting/posting.h"
#include "store/store.h"
#include "sync/sync.h"
#include "utils/error.h"

namespace movra::sync {

void SyncJournal(store::Store& store) {
  db::Database& db = store.db();
  model::posting::Migrate(db);
  log::Info("Syncing transactions from journal");
  auto backend = ledger::Cli(store.config());
  auto parsed = backend->Parse(store.config().JournalPath());
  if (parsed.error) throw movra::Error(ErrorCode::ExternalProgram, *parsed.error);
  model::posting::UpsertAll(db, parsed.postings);
}

}  // namespace movra::sync
