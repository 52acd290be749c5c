#include "cli/commands.h"
#include "config/config.h"
#include "db/db.h"
#include "log/log.h"
#include "model/migrate.h"

namespace movra::cli {

void RunServe() {
  db::DB db = db::Database::Open(config::String("db_path"));
  model::MigrateServeTables(*db);
  log::Info("Tables are ready; this build has no web server");
}

}  // namespace movra::cli
