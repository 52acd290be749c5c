#include "cli/commands.h"
#include "config/config.h"
#include "db/db.h"
#include "model/migrate.h"
#include "server/server.h"

namespace movra::cli {

void RunServe() {
  db::DB db = db::Database::Open(config::String("db_path"));
  model::MigrateServeTables(*db);
  server::Listen(db);
}

}  // namespace movra::cli
