#include "cli/commands.h"
#include "config/config.h"
#include "db/db.h"
#include "store/store.h"

namespace movra::cli {

void RunUpdate(const config::Config& config, const UpdateFlags& flags) {
  // One step at a time: one connection serves them all.
  store::Store store(db::Database::Open(config.DBPath(), 1), config);
  DescribeJournalReads(store);
  sync::Run(store, sync::UpdateSteps(flags));
}

}  // namespace movra::cli
