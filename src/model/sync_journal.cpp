#include "log/log.h"
#include "model/sync.h"

namespace movra::model {

void SyncJournal(db::Database&) { log::Fatal("journal sync is not available in this build"); }

}  // namespace movra::model
