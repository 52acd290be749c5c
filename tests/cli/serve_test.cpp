/*
 * Drives PrepareServe through three states of a journal: newer than the last sync, older, and
 * newer but unreadable. File times are set by hand relative to one SyncedAt value, and the number
 * of postings shows whether a sync took place. The journal has to be written before its time is
 * set, since writing changes the time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "cli/commands.h"
#include "config/config.h"
#include "db/db.h"
#include "log/log.h"
#include "model/migrate.h"
#include "store/store.h"
#include "support/tempdir.h"

namespace movra::cli {
namespace {

namespace fs = std::filesystem;

size_t postings(db::Database& db) {
  size_t n = 0;
  db.With(
      [&](db::Conn& c) { c.Query("SELECT id FROM postings", {}, [&](const db::Row&) { ++n; }); });
  return n;
}

TEST(PrepareServe, RemovesLeftoversAndSyncsAJournalNewerThanTheDatabase) {
  testing::TempDir dir;
  std::string journal = dir.write("main.ledger", "");
  std::string dbPath = dir.file("movra.db");
  std::string logs;
  log::SetSinkForTesting(&logs);
  auto db = db::Database::Open(dbPath);
  model::MigrateServeTables(*db);
  store::Store store(db, config::Config::FromString("journal_path: " + journal));
  // What a save killed between the file and the database leaves behind.
  dir.write("movra-tmp-Ab12Cd", "half written");
  auto synced = SyncedAt(dbPath);
  ASSERT_TRUE(synced);
  // The transaction has two postings, the second without an amount, hence the count of 2 below.
  dir.write("main.ledger", "2023/04/01 Salary\n    Assets:Checking    10 INR\n    Income:Salary\n");
  fs::last_write_time(journal, *synced + std::chrono::seconds(1));

  PrepareServe(store, synced);
  EXPECT_FALSE(fs::exists(dir.file("movra-tmp-Ab12Cd")));
  EXPECT_EQ(postings(*db), 2u);

  // Nothing newer: no sync.
  dir.write("main.ledger", "");
  fs::last_write_time(journal, *synced - std::chrono::seconds(10));
  // The journal is empty now, so a sync would bring the count to 0; a count of 2 shows it was
  // skipped.
  PrepareServe(store, synced);
  EXPECT_EQ(postings(*db), 2u);
  // A journal that cannot be read leaves the tables as they were.
  dir.write("main.ledger", "2023/13/45 broken\n");
  fs::last_write_time(journal, *synced + std::chrono::seconds(1));
  // Month 13 is no valid date; the error must end up in the log, not leave PrepareServe as an
  // exception.
  PrepareServe(store, synced);
  EXPECT_EQ(postings(*db), 2u);
  EXPECT_NE(logs.find("Invalid date"), std::string::npos) << logs;
  log::SetSinkForTesting(nullptr);
}

}  // namespace
}  // namespace movra::cli
