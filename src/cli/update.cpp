#include "cli/commands.h"
#include "config/config.h"
#include "db/db.h"
#include "model/sync.h"

namespace movra::cli {

std::vector<SyncStep> SelectedSteps(const UpdateFlags& flags) {
  bool all = !flags.journal && !flags.commodity && !flags.portfolio;
  std::vector<SyncStep> steps;
  if (all || flags.journal) steps.push_back(SyncStep::Journal);
  if (all || flags.commodity) steps.push_back(SyncStep::Commodities);
  if (all || flags.portfolio) steps.push_back(SyncStep::Portfolios);
  if (all) steps.push_back(SyncStep::CII);
  return steps;
}

void RunUpdate(const UpdateFlags& flags) {
  db::DB db = db::Database::Open(config::String("db_path"));
  for (SyncStep step : SelectedSteps(flags)) {
    switch (step) {
      case SyncStep::Journal:
        model::SyncJournal(*db);
        break;
      case SyncStep::Commodities:
        model::SyncCommodities(*db);
        break;
      case SyncStep::Portfolios:
        model::SyncPortfolios(*db);
        break;
      case SyncStep::CII:
        model::SyncCII(*db);
        break;
    }
  }
}

}  // namespace movra::cli
