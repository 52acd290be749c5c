// The tables the web server reads, created or migrated before it starts.
#pragma once

#include "db/value.h"

namespace movra::model {

// Runs the migrations in the order nps_schemes, schemes, postings, prices,
// portfolios, templates; each keeps the rows a table already has.
void MigrateServeTables(db::Database& db);

}  // namespace movra::model
