// Start-up pieces below the binary: configuration values, the step choice of
// `movra update`, and the tables `movra serve` prepares.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/process.h"
#include "config/config.h"
#include "db/db.h"
#include "model/migrate.h"
#include "utils/error.h"

namespace movra::testing {
namespace {

// An absent key gives INR, but an empty text is a value of its own and is kept, however it is
// quoted.
TEST(StartConfig, DefaultCurrencyOnlyDefaultsWhenAbsent) {
  struct Case {
    std::string yaml;
    std::string currency;
  };
  const Case cases[] = {
      {"journal_path: x.ledger\n", "INR"},
      {"default_currency: \"\"\n", ""},
      {"default_currency: ''\n", ""},
      {"default_currency: USD\n", "USD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    EXPECT_EQ(config::Config::FromString(c.yaml).DefaultCurrency(), c.currency);
  }
}

// "no" and "off" count as booleans just as "false" does. The null "~" is not a boolean, so it
// leaves watching on, as an absent key does.
TEST(StartConfig, WatchJournalIsOnUnlessABooleanTurnsItOff) {
  const std::pair<const char*, bool> cases[] = {
      {"journal_path: x.ledger\n", true}, {"watch_journal: false\n", false},
      {"watch_journal: no\n", false},     {"watch_journal: true\n", true},
      {"watch_journal: ~\n", true},       {"watch_journal: off\n", false},
  };
  for (const auto& [yaml, on] : cases) {
    SCOPED_TRACE(yaml);
    EXPECT_EQ(config::Config::FromString(yaml).WatchJournal(), on);
  }
}

// The file gives slab_rate in percent and SlabRate() returns a fraction: 12.5 becomes 0.125.
// Without the key it is 0.30, while an explicit 0 stays 0 instead of falling back. The rate is
// read under the flat rules too.
TEST(StartConfig, TaxRulesAreFlatUnlessTheStatuteIsChosen) {
  struct Case {
    const char* yaml;
    bool statute;
    double slab;
  } cases[] = {
      {"journal_path: x.ledger\n", false, 0.30},
      {"tax_rules: flat\n", false, 0.30},
      {"tax_rules: ~\n", false, 0.30},
      {"tax_rules: statute\nslab_rate: 20\n", true, 0.20},
      {"tax_rules: statute\nslab_rate: 0\n", true, 0},
      {"slab_rate: 12.5\n", false, 0.125},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    auto config = config::Config::FromString(c.yaml);
    EXPECT_EQ(config.StatuteTax(), c.statute);
    EXPECT_DOUBLE_EQ(config.SlabRate(), c.slab);
  }
  // A misspelt choice would tax by the other rules without a word.
  for (const char* wrong : {"tax_rules: statue\n", "tax_rules: [statute]\n", "slab_rate: 130\n",
                            "slab_rate: thirty\n", "slab_rate: -1\n"}) {
    SCOPED_TRACE(wrong);
    // The settings are checked while they are read, so the error comes from FromString itself. The
    // texts cover a misspelling, a list in place of a text, a word for a number, and rates above
    // 100 and below 0.
    EXPECT_THROW(config::Config::FromString(wrong), movra::Error);
  }
}

// YAML reads the unquoted 120716 as a number, but Code is a text. The key is written with a
// capital here and is accepted that way.
TEST(StartConfig, NumericCodeIsItsDecimalText) {
  auto config = config::Config::FromString(
      "commodities:\n"
      "  - name: NIFTY\n"
      "    type: mutualfund\n"
      "    Code: 120716\n");
  // Stops the test before the line below would index an empty list.
  ASSERT_EQ(config.Commodities().size(), 1u);
  EXPECT_EQ(config.Commodities()[0].Code, "120716");
}

TEST(ServeTables, MigrationCreatesTablesAndKeepsRows) {
  TempDir dir;
  std::string path = (dir.path() / "movra.db").string();
  {
    // This handle ends with the block, so the second migration meets a database that was opened
    // again from its file.
    db::DB db = db::Database::Open(path);
    model::MigrateServeTables(*db);
    db->With([](db::Conn& c) {
      // Names two columns only; the insert relies on the others accepting their defaults.
      c.Exec("INSERT INTO postings (transaction_id, payee) VALUES ('1', 'Kept')");
    });
  }
  db::DB db = db::Database::Open(path);
  // Runs over tables that already exist and must neither fail nor recreate them, or the row would
  // be lost.
  model::MigrateServeTables(*db);
  std::set<std::string> tables;
  db->With([&](db::Conn& c) {
    c.Query("SELECT name FROM sqlite_master WHERE type = 'table'", {},
            [&](const db::Row& r) { tables.insert(r.Text(0)); });
  });
  for (const char* table :
       {"nps_schemes", "schemes", "postings", "prices", "portfolios", "templates"})
    EXPECT_TRUE(tables.count(table)) << table;
  // The migration for the server must not create this table.
  EXPECT_FALSE(tables.count("ciis"));
  // Query returns the number of rows it visited and With passes that on, so the callback has
  // nothing to do.
  size_t rows = db->With([](db::Conn& c) {
    return c.Query("SELECT payee FROM postings WHERE payee = 'Kept'", {}, [](const db::Row&) {});
  });
  EXPECT_EQ(rows, 1u);
}

}  // namespace
}  // namespace movra::testing
