// The sync steps that refill the derived tables: the journal into
// `postings`, and the market data into `prices`, `portfolios` and `ciis`.
// Each step creates or migrates the tables it writes; a failure is fatal.
#pragma once

#include "db/db.h"

namespace movra::model {

void SyncJournal(db::Database& db);
void SyncCommodities(db::Database& db);
void SyncPortfolios(db::Database& db);
void SyncCII(db::Database& db);

}  // namespace movra::model
