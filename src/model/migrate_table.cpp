/*
 * Runs six migrations one after another on the same database; an exception from one leaves the
 * later ones unrun.
 */
#include "model/migrate.h"

#include "model/mutualfund/scheme/scheme.h"
#include "model/nps/scheme/scheme.h"
#include "model/portfolio/portfolio.h"
#include "model/posting/posting.h"
#include "model/price/price.h"
#include "model/template/template.h"

namespace movra::model {

void MigrateServeTables(db::Database& db) {
  nps::scheme::Migrate(db);
  mutualfund::scheme::Migrate(db);
  posting::Migrate(db);
  price::Migrate(db);
  portfolio::Migrate(db);
  templates::Migrate(db);
}

}  // namespace movra::model
