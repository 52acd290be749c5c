/*
 * Runs the posting migration, then the price migration, on one database.
 */
#include "model/migrate.h"

#include "model/posting/posting.h"
#include "model/price/price.h"

namespace movra::model {

void MigrateServeTables(db::Database& db) {
  posting::Migrate(db);
  price::Migrate(db);
}

}  // namespace movra::model
