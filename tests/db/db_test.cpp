// The database layer's transactions: a failure inside one leaves no trace
// and no open transaction on the connection that goes back to the pool.
#include "db/db.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "log/log.h"
#include "support/tempdir.h"
#include "utils/error.h"

namespace movra::db {
namespace {

int64_t count(Database& db) {
  int64_t n = -1;
  db.With([&](Conn& c) {
    c.Query("SELECT count(*) FROM items", {}, [&](const Row& r) { n = r.Int(0); });
  });
  return n;
}

TEST(Transaction, AFailureRollsBackAndFreesTheConnection) {
  testing::TempDir dir;
  // One connection each way: a pool of one over a file, and the private
  // temporary database, so the next use gets the connection that failed.
  for (auto db : {Database::Open(dir.file("t.db"), 1), Database::Open("")}) {
    db->Migrate({"items", {{"id", "integer", true}, {"name", "text"}}, {"name"}});
    db->Transaction([](Conn& c) { c.Exec("INSERT INTO items (name) VALUES (?)", {"kept"}); });

    EXPECT_THROW(db->Transaction([](Conn& c) {
      c.Exec("INSERT INTO items (name) VALUES (?)", {"thrown"});
      throw std::runtime_error("the caller fails");
    }),
                 std::runtime_error);
    EXPECT_EQ(count(*db), 1);

    // A statement that fails (the unique index) is an error of the layer.
    EXPECT_THROW(db->Transaction([](Conn& c) {
      c.Exec("INSERT INTO items (name) VALUES (?)", {"second"});
      c.Exec("INSERT INTO items (name) VALUES (?)", {"kept"});
    }),
                 movra::Error);
    EXPECT_EQ(count(*db), 1);

    // Not left inside a transaction: the next one commits.
    db->Transaction([](Conn& c) { c.Exec("INSERT INTO items (name) VALUES (?)", {"next"}); });
    EXPECT_EQ(count(*db), 2);
  }
}

}  // namespace
}  // namespace movra::db
