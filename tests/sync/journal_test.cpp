/*
 * Runs a journal through the sync into a SQLite file and reads the postings table back, once for
 * each ledger program. One test makes four syncs against the same database: a first fill, a
 * repeat, a rejected journal and an empty one. Each step builds on the rows and generation count
 * left by the one before, so their order matters.
 */
#include <gtest/gtest.h>

#include "config/config.h"
#include "db/db.h"
#include "ledger/journal_test_util.h"
#include "log/log.h"
#include "model/generation/generation.h"
#include "model/posting/posting.h"
#include "store/store.h"
#include "sync/sync.h"
#include "utils/error.h"

namespace movra::model {
namespace {

class SyncJournalTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { log::SetSinkForTesting(&logged); }
  void TearDown() override { log::SetSinkForTesting(nullptr); }

  void useJournal(const std::string& text) {
    // Each call writes the same file name and points config at it, so useJournal must come before
    // syncJournal.
    std::string journal = dir.Write("main.ledger", text);
    config = config::Config::FromString("journal_path: " + journal + "\nledger_cli: " + GetParam() +
                                        "\n");
  }

  // Syncs the journal of the last useJournal into db.
  void syncJournal(const db::DB& db) {
    // A new store for each sync carries no caches over; the rows and the generation count pass on
    // through the database.
    store::Store store(db, config);
    sync::SyncJournal(store);
  }

  std::vector<Posting> rows(db::Database& db) {
    std::vector<Posting> out;
    db.With([&](db::Conn& c) {
      c.Query(std::string("SELECT ") + posting::kColumns + " FROM postings ORDER BY id", {},
              [&](const db::Row& r) { out.push_back(posting::FromRow(r)); });
    });
    return out;
  }

  testing::TempDir dir;
  std::string logged;
  config::Config config;
};

// Three transactions of 2, 2 and 3 postings make the 7 rows. Amounts left out balance the rest, so
// the dinner's last posting is -(800 + 50) = -850 INR.
const char* kJournal =
    "2023/04/01 Salary\n"
    "    Assets:Checking    5000 INR\n"
    "    Income:Salary:Acme\n"
    "\n"
    "2023/04/03 Buy index fund\n"
    "    Assets:Equity:NIFTY    10 NIFTY @ 100 INR\n"
    "    Assets:Checking\n"
    "\n"
    "2023/04/10 Dinner\n"
    "    Expenses:Food    800 INR\n"
    "    Expenses:Tips    50 INR\n"
    "    Assets:Checking\n";

TEST_P(SyncJournalTest, FillsThePostingsTable) {
  useJournal(kJournal);
  auto db = db::Database::Open(dir.path() + "/movra.db");
  syncJournal(db);
  EXPECT_NE(logged.find("Syncing transactions from journal"), std::string::npos) << logged;

  auto first = rows(*db);
  ASSERT_EQ(first.size(), 7u);
  const char* accounts[] = {"Assets:Checking", "Income:Salary:Acme", "Assets:Equity:NIFTY",
                            "Assets:Checking", "Expenses:Food",      "Expenses:Tips",
                            "Assets:Checking"};
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].ID, i + 1);
    EXPECT_EQ(first[i].Account, accounts[i]);
  }
  EXPECT_EQ(first[2].Date, Time::Date(2023, 4, 3));
  EXPECT_EQ(first[2].Commodity, "NIFTY");
  EXPECT_DOUBLE_EQ(first[2].Quantity, 10);
  // The amount is the cost in INR, 10 units at 100, not the quantity.
  EXPECT_DOUBLE_EQ(first[2].Amount, 1000);
  // Rows 4 and 6 both belong to the dinner, rows 0 and 2 to different transactions.
  EXPECT_EQ(first[4].TransactionID, first[6].TransactionID);
  EXPECT_NE(first[0].TransactionID, first[2].TransactionID);
  // Each sync that writes counts a change of the data, what was built
  // from the data before it no longer holds.
  EXPECT_EQ(model::generation::Current(*db), 1u);

  syncJournal(db);
  EXPECT_EQ(model::generation::Current(*db), 2u);
  auto second = rows(*db);
  // The repeat replaces the rows instead of adding to them: still 7, not 14. This must hold before
  // the loop indexes both lists.
  ASSERT_EQ(second.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(second[i].ID, first[i].ID);
    EXPECT_EQ(second[i].TransactionID, first[i].TransactionID);
    EXPECT_EQ(second[i].Date, first[i].Date);
    EXPECT_EQ(second[i].Payee, first[i].Payee);
    EXPECT_EQ(second[i].Account, first[i].Account);
    EXPECT_EQ(second[i].Commodity, first[i].Commodity);
    EXPECT_EQ(second[i].Quantity, first[i].Quantity);
    EXPECT_EQ(second[i].Amount, first[i].Amount);
  }

  // A journal the program rejects is fatal and leaves the table as it was.
  useJournal("2023/13/45 bad date\n    A    1 INR\n    B\n");
  EXPECT_THROW(syncJournal(db), movra::Error);
  EXPECT_EQ(rows(*db).size(), first.size());
  EXPECT_EQ(model::generation::Current(*db), 2u);

  // An empty journal is accepted, unlike the rejected one, and its sync removes the 7 rows.
  useJournal("");
  syncJournal(db);
  EXPECT_TRUE(rows(*db).empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, SyncJournalTest, ::testing::Values("ledger", "hledger"));

}  // namespace
}  // namespace movra::model
