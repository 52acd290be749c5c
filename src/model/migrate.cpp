#include "model/migrate.h"

#include "model/posting/posting.h"

namespace movra::model {

void MigrateServeTables(db::Database& db) { posting::Migrate(db); }

}  // namespace movra::model
