/*
 * Keeps one counter in a single-row table, raised in a transaction of its own and read back as 0
 * while the table is missing.
 */
#include "model/generation/generation.h"

#include "db/db.h"
#include "model/directory.h"

namespace movra::model::generation {

void Advance(db::Database& db) {
  db.Transaction([](db::Conn& conn) {
    conn.Exec(
        "CREATE TABLE IF NOT EXISTS data_generation (id INTEGER PRIMARY KEY CHECK (id = 1), "
        "value INTEGER NOT NULL)");
    // The first call inserts 1; later calls conflict on id 1 and turn 1 into 2, then 2 into 3.
    conn.Exec(
        "INSERT INTO data_generation (id, value) VALUES (1, 1) "
        "ON CONFLICT (id) DO UPDATE SET value = value + 1");
  });
}

uint64_t Current(db::Database& db) {
  uint64_t value = 0;
  db.With([&](db::Conn& conn) {
    if (!directory::Exists(conn, "data_generation")) return;
    conn.Query("SELECT value FROM data_generation WHERE id = 1", {},
               [&](const db::Row& r) { value = uint64_t(r.Int(0)); });
  });
  return value;
}

}  // namespace movra::model::generation
