/*
 * Checks when a starting server reads the journal again and when it leaves its tables alone. Each
 * start opens the database, migrates it, asks PrepareServe whether anything differs from the last
 * sync, and calls CatchUp if so. The outcome is read in two ways: the payees left in the postings
 * table, and whether the log holds the line that opens a sync. The log sink is shared by the whole
 * process, so each test sets it back to null at its end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "cli/commands.h"
#include "config/config.h"
#include "db/db.h"
#include "log/log.h"
#include "model/migrate.h"
#include "store/store.h"
#include "support/tempdir.h"
#include "sync/sync.h"

namespace movra::cli {
namespace {

namespace fs = std::filesystem;

// The second posting has no amount, so ledger balances it with -10 INR. Both postings carry the
// payee, which is why payees() selects distinct values.
std::string entry(const std::string& payee) {
  return "2023/04/01 " + payee + "\n    Assets:Checking    10 INR\n    Income:Salary\n";
}

std::vector<std::string> payees(db::Database& db) {
  std::vector<std::string> out;
  db.With([&](db::Conn& c) {
    c.Query("SELECT DISTINCT payee FROM postings ORDER BY payee", {},
            [&](const db::Row& r) { out.push_back(r.Text(0)); });
  });
  return out;
}

// Each start after a change made while the server was down: the tables
// then hold the journal as it is. Times are set back, so that only the
// files' stamps tell of the change.
TEST(PrepareServe, SyncsWhenWhatTheJournalReadsDiffersFromTheLastSync) {
  testing::TempDir dir;
  fs::create_directories(dir.path() / "2024");
  std::string main = dir.write("main.ledger", entry("Opening") +
                                                  "include 2024/jan.ledger\n"
                                                  "include prices.journal\n");
  dir.write("2024/jan.ledger", entry("January"));
  dir.write("prices.journal", entry("Prices"));
  dir.write("other.ledger", entry("Other"));
  std::string dbPath = dir.file("movra.db");
  std::string logs;
  log::SetSinkForTesting(&logs);
  const auto past = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  // The time is set after the write, since writing stamps the file with the current time.
  auto edit = [&](const std::string& name, const std::string& text) {
    dir.write(name, text);
    fs::last_write_time(dir.file(name), past);
  };
  // start() captures this by reference and builds its configuration anew on each call, so a case
  // switches journals by assigning here.
  std::string journal = main;
  // A server started as `movra serve` starts it, on the database as it is.
  auto start = [&] {
    auto db = db::Database::Open(dbPath);
    model::MigrateServeTables(*db);
    store::Store store(db, config::Config::FromString("journal_path: " + journal));
    if (PrepareServe(store)) CatchUp(store);
    return payees(*db);
  };
  using Payees = std::vector<std::string>;
  // The cases run in order on one directory and one database, and each starts from what the
  // earlier ones left. "Edited", for one, comes from the third case and is expected in later ones,
  // so moving or dropping a case changes what the rest must serve.
  struct Case {
    const char* what;
    std::function<void()> change;
    Payees served;
  } cases[] = {
      {"a new database", [] {}, {"January", "Opening", "Prices"}},
      {"nothing changed",
       [&] { dir.write("movra-tmp-Ab12Cd", "half written"); },
       {"January", "Opening", "Prices"}},
      {"an included file in a subfolder",
       [&] { edit("2024/jan.ledger", entry("Edited")); },
       {"Edited", "Opening", "Prices"}},
      {"an included file not named .ledger",
       [&] { edit("prices.journal", entry("Repriced")); },
       {"Edited", "Opening", "Repriced"}},
      {"an included file removed",
       [&] { fs::remove(dir.file("prices.journal")); },
       {"Edited", "Opening", "Repriced"}},  // ledger cannot read it: the old tables stay
      {"the include removed too",
       [&] { edit("main.ledger", entry("Opening") + "include 2024/jan.ledger\n"); },
       {"Edited", "Opening"}},
      {"another journal_path", [&] { journal = dir.file("other.ledger"); }, {"Other"}},
      {"back to the first", [&] { journal = main; }, {"Edited", "Opening"}},
      {"the database removed",
       [&] {
         // SQLite keeps its write-ahead log and shared memory in these companion files, which
         // belong to the removed database and must go with it. fs::remove returns false for a file
         // that is not there, so a missing one does no harm.
         for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(dbPath + suffix);
       },
       {"Edited", "Opening"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied for each case, so that the search below sees the messages of this start alone.
    logs.clear();
    c.change();
    EXPECT_EQ(start(), c.served);
    bool synced = logs.find("Syncing transactions from journal") != std::string::npos;
    // A sync is expected even where the include cannot be read: the opening line is logged
    // although the old tables stay.
    EXPECT_EQ(synced, std::string(c.what) != "nothing changed") << logs;
  }
  // The "nothing changed" case wrote this file and no case deletes it, so one of the starts must
  // have cleared it away.
  EXPECT_FALSE(fs::exists(dir.file("movra-tmp-Ab12Cd")));
  log::SetSinkForTesting(nullptr);
}

// `movra update -j` notes what it read as a server's sync does, so that the
// server started after it has nothing to catch up.
TEST(PrepareServe, NothingToDoAfterAnUpdate) {
  testing::TempDir dir;
  std::string journal = dir.write("main.ledger", entry("Opening"));
  std::string dbPath = dir.file("movra.db");
  auto config = config::Config::FromString("journal_path: " + journal + "\ndb_path: " + dbPath);
  RunUpdate(config, UpdateFlags{true, false, false});
  std::string logs;
  // Set after RunUpdate, whose own sync would otherwise put the line in the log that must be
  // absent below.
  log::SetSinkForTesting(&logs);
  auto db = db::Database::Open(dbPath);
  model::MigrateServeTables(*db);
  store::Store store(db, config);
  if (PrepareServe(store)) CatchUp(store);
  log::SetSinkForTesting(nullptr);
  EXPECT_EQ(logs.find("Syncing transactions from journal"), std::string::npos) << logs;
  EXPECT_EQ(payees(*db), std::vector<std::string>{"Opening"});
}

}  // namespace
}  // namespace movra::cli
