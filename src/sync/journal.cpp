#include <chrono>
#include <filesystem>
#include <optional>

#include "config/config.h"
#include "db/db.h"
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
  // What the journal reads, noted before the program reads it: a file
  // written meanwhile differs from its note, and the next start syncs. The
  // moment (less the tick by which file times lag the clock) is what an
  // older movra compares file times with.
  model::posting::Refill::Read read{
      std::filesystem::file_time_type::clock::now() - std::chrono::seconds(2),
      store.DescribeJournal()};
  // The postings go into the refill as they are read; readers keep the old
  // table until the write puts the refill in its place.
  try {
    store.db().With([&](db::Conn& conn) {
      // Set up once the program runs, so that its start is not held up.
      std::optional<model::posting::Refill> refill;
      auto prepare = [&] {
        if (!refill) refill.emplace(conn);
      };
      auto error = backend->Read(
          store.config().JournalPath(),
          [&](Posting& p) {
            prepare();
            refill->Add(p);
          },
          prepare);
      if (error) throw movra::Error(ErrorCode::ExternalProgram, *error);
      prepare();
      refill->Commit();
    });
  } catch (const movra::Error& e) {
    store.SetJournalError(e.what());
    throw;
  }
  store.SetJournalError(std::nullopt);
  writes.push_back(
      [&store, read = std::move(read)] { model::posting::Refill::Replace(store.db(), read); });
}

}  // namespace movra::sync
