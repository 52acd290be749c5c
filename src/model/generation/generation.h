// The count of the changes of the database's data, kept in the database so
// that what was built from one state of it (the server's kept answers,
// written beside it) can tell, in another process and after a restart,
// whether the data is still what it was built from.
#pragma once

#include <cstdint>

namespace movra::db {
class Database;
}

namespace movra::model::generation {

// Counts a change, committed before the change's own writes begin: a change
// cut short still counts.
void Advance(db::Database& db);

// The count so far; 0 for a database that never counted one.
uint64_t Current(db::Database& db);

}  // namespace movra::model::generation
