#include "log/log.h"
#include "model/sync.h"

namespace movra::model {

void SyncCommodities(db::Database&) { log::Fatal("price sync is not available in this build"); }
void SyncPortfolios(db::Database&) { log::Fatal("portfolio sync is not available in this build"); }
void SyncCII(db::Database&) { log::Fatal("index sync is not available in this build"); }

}  // namespace movra::model
