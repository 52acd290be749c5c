/*
 * Builds in member order, as the database needs the directory and the store the database, then
 * creates the tables.
 */
#include "support/ledger_db.h"

#include "db/db.h"

namespace movra::testing {

LedgerDB::LedgerDB(const std::string& configYAML)
    : db_(db::Database::Open(dir_.file("movra.db"))),
      store_(db_, config::Config::FromString(configYAML)) {
  model::posting::Migrate(*db_);
  model::price::Migrate(*db_);
}

}  // namespace movra::testing
