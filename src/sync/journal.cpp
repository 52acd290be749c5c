#include "config/config.h"
#include "ledger/ledger.h"
#include "log/log.h"
#include "model/posting/posting.h"
#include "store/store.h"
#include "sync/sync.h"
#include "utils/error.h"

namespace movra::sync {

void FetchJournal(store::Store& store, Writes& writes) {
  model::posting::Migrate(store.db());
  log::Info("Syncing transactions from journal");
  auto backend = ledger::Cli(store.config());
  store.JournalReading();
  ledger::ParseResult parsed;
  try {
    parsed = backend->Parse(store.config().JournalPath());
  } catch (const movra::Error& e) {
    store.SetJournalError(e.what());
    throw;
  }
  store.SetJournalError(parsed.error);
  if (parsed.error) throw movra::Error(ErrorCode::ExternalProgram, *parsed.error);
  writes.push_back([&store, postings = std::move(parsed.postings)]() mutable {
    model::posting::UpsertAll(store.db(), postings);
  });
}

}  // namespace movra::sync
