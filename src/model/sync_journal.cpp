/*
 * The journal is parsed in full before any posting is replaced, so a parse error, being fatal,
 * leaves the stored postings as they were.
 */
#include "config/config.h"
#include "ledger/ledger.h"
#include "log/log.h"
#include "model/posting/posting.h"
#include "model/sync.h"

namespace movra::model {

void SyncJournal(db::Database& db) {
  posting::Migrate(db);
  log::Info("Syncing transactions from journal");
  auto backend = ledger::Cli();
  auto parsed = backend->Parse(config::JournalPath());
  if (parsed.error) log::Fatal(*parsed.error);
  posting::UpsertAll(db, parsed.postings);
}

}  // namespace movra::model
