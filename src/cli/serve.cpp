#include "cli/commands.h"
#include "config/config.h"
#include "db/db.h"
#include "http/server.h"
#include "model/migrate.h"
#include "store/store.h"

namespace movra::cli {

void RunServe(const config::Config& config) {
  store::Store store(db::Database::Open(config.String("db_path")), config);
  model::MigrateServeTables(store.db());
  http::Listen(store);
}

}  // namespace movra::cli
