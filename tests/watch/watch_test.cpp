/*
 * Tests which files belong to a journal, and how a Watcher turns changes to those files into syncs
 * of a store. The watcher tests work on real files, a real database and real time: they change a
 * file, wait, and then look at the store's data generation, its journal error or the payees in the
 * postings table. No test calls sync::Run once its Watcher exists, so later changes in the data
 * have to follow from the file changes. The waits are tied to the watcher's quiet period, and
 * changing one without the other can merge edits or split them.
 */
#include "watch/watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "config/config.h"
#include "db/db.h"
#include "editor/editor.h"
#include "model/migrate.h"
#include "store/store.h"
#include "support/captured_log.h"
#include "support/tempdir.h"
#include "sync/sync.h"

namespace movra::watch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(FindJournalFiles, FollowsIncludesFromFileToFile) {
  testing::TempDir dir;
  fs::create_directories(dir.path() / "years");
  fs::create_directories(dir.path() / "prices");
  // Covers the forms of the directive: plain, with "!", with a pattern, and with a format prefix.
  // The missing file has to be listed all the same, and the indented line has to be ignored.
  dir.write("main.ledger",
            "include years/2024.ledger\n"
            "!include missing.ledger\n"
            "  include indented-is-not-a-directive.ledger\n"
            "include prices/*.prices\n"
            "include journal:accounts.journal\n");
  // Back to the main file: followed once.
  dir.write("years/2024.ledger", "include ../main.ledger\ninclude q1.ledger\n");
  // Named only as "q1.ledger" in years/2024.ledger, so it is found only if names are resolved
  // against the including file's folder and not the main file's.
  dir.write("years/q1.ledger", "");
  dir.write("prices/a.prices", "");
  dir.write("prices/b.prices", "");
  dir.write("accounts.journal", "");

  JournalFiles files = FindJournalFiles(dir.file("main.ledger"));
  const fs::path d = dir.path();
  // The order is depth first: years/q1.ledger comes before missing.ledger because the files a file
  // includes follow it at once. The name with the "journal:" prefix gives two entries, the literal
  // one and the one without the prefix, since both could be file names.
  std::vector<fs::path> expected{d / "main.ledger",
                                 d / "years/2024.ledger",
                                 d / "years/q1.ledger",
                                 d / "missing.ledger",
                                 d / "prices/a.prices",
                                 d / "prices/b.prices",
                                 d / "journal:accounts.journal",
                                 d / "accounts.journal"};
  EXPECT_EQ(files.Files, expected);

  // Folder and name have to match together: main.ledger in another folder does not count. The
  // database lies beside the journal, so if it counted, the writes of one sync could start the
  // next. A pattern covers files that do not exist yet, such as c.prices.
  struct Case {
    fs::path folder;
    std::string name;
    bool concerns;
  } cases[] = {
      {d, "main.ledger", true},         {d, "missing.ledger", true},  // may be made later
      {d, "movra-tmp-Ab12Cd", false},   {d, "main.ledger.backup.2024-01-01-00-00-00.000", false},
      {d, "movra.db", false},           {d, "indented-is-not-a-directive.ledger", false},
      {d / "years", "q1.ledger", true}, {d / "years", "q2.ledger", false},
      {d / "prices", "c.prices", true},  // matches the pattern
      {d / "prices", "c.txt", false},   {d / "elsewhere", "main.ledger", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(files.Concerns(c.folder, c.name), c.concerns) << c.folder << " " << c.name;
}

// A served store on a real journal, synced once, with a watcher.
class Watched : public ::testing::Test {
 protected:
  // The tables are made before the store uses the database, and the first sync runs before the
  // watcher exists, so its step of the generation is not taken for one that an edit caused.
  void SetUp() override {
    journal = dir.write("main.ledger", entry("Opening", 1000));
    db = db::Database::Open(dir.file("movra.db"));
    model::MigrateServeTables(*db);
    store = std::make_unique<store::Store>(
        db, config::Config::FromString("journal_path: " + journal + "\nledger_cli: ledger\n"));
    sync::Run(*store, {sync::Step::Journal});
    watcher = std::make_unique<Watcher>(*store, kQuiet);
  }
  // The watcher was built on the store, so it goes first, while the store, the database and the
  // folder still exist.
  void TearDown() override { watcher.reset(); }

  // The second posting has no amount, so it takes whatever balances the first: 1000 INR in
  // Checking makes it -1000 INR. Any amount therefore gives a valid entry.
  static std::string entry(const std::string& payee, int amount) {
    return "2024/01/01 " + payee + "\n    Assets:Checking    " + std::to_string(amount) +
           " INR\n    Equity:Opening\n";
  }

  std::vector<std::string> payees() {
    std::vector<std::string> out;
    db->With([&](db::Conn& c) {
      // Sorted and without duplicates, so the expected lists in the tests have to be in
      // alphabetical order too.
      c.Query("SELECT DISTINCT payee FROM postings ORDER BY payee", {},
              [&](const db::Row& r) { out.push_back(r.Text(0)); });
    });
    return out;
  }

  // Waits until the generation passes `from`, then for a further quiet
  // period and a sync's time, so that a second sync would have shown.
  uint64_t settled(uint64_t from) {
    // The deadline keeps a missing sync from hanging the test: after 20 seconds without a change
    // the result is 0, and a comparison with 1 fails.
    for (auto until = std::chrono::steady_clock::now() + 20s;
         store->DataGeneration() == from && std::chrono::steady_clock::now() < until;)
      std::this_thread::sleep_for(10ms);
    // Four quiet periods make one second. Returning at the first change would hide a second sync
    // that is still to come.
    std::this_thread::sleep_for(kQuiet * 4);
    return store->DataGeneration() - from;
  }

  // The watcher gets this as its quiet period and the waits are multiples of it, so both change
  // together. It has to stay well above the pauses between writes that are meant to count as one
  // edit.
  static constexpr auto kQuiet = 250ms;
  // Members are destroyed in reverse order, so the log and the folder, declared first, outlast the
  // database, the store and the watcher.
  testing::CapturedLog log;
  testing::TempDir dir;
  std::string journal;
  std::shared_ptr<db::Database> db;
  std::unique_ptr<store::Store> store;
  std::unique_ptr<Watcher> watcher;
};

// However an editor writes the file, one sync follows.
TEST_F(Watched, AnEditByAnotherProgramSyncsOnce) {
  // The part common to the three cases. Each case adds a payee of its own, Shop1 to Shop3, and
  // replaces the whole text, so data left from the case before would show in the list of payees.
  const std::string second = entry("Opening", 1000) + entry("Groceries", 50);
  const fs::path path = journal;
  struct Case {
    const char* how;
    std::function<void(const std::string&)> write;
  } cases[] = {
      {"in place", [&](const std::string& text) { dir.write("main.ledger", text); }},
      {"by a rename over it",
       [&](const std::string& text) {
         // The new text is written under another name in the same folder, and that write must not
         // count as an edit of its own. The rename then puts a different file under the journal's
         // name instead of changing the old one.
         dir.write(".main.ledger.swp", text);
         fs::rename(dir.file(".main.ledger.swp"), path);
       }},
      {"by delete and create",
       [&](const std::string& text) {
         fs::remove(path);
         // For 20 ms the journal does not exist. That is far below the quiet period of 250 ms, so
         // the removal and the new file have to count as one edit, with no sync of a missing
         // journal in between.
         std::this_thread::sleep_for(20ms);
         dir.write("main.ledger", text);
       }},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string payee = "Shop" + std::to_string(++n);
    uint64_t before = store->DataGeneration();
    c.write(second + entry(payee, n));
    EXPECT_EQ(settled(before), 1u) << c.how;
    EXPECT_EQ(payees(), (std::vector<std::string>{"Groceries", "Opening", payee})) << c.how;
  }
}

TEST_F(Watched, ABurstOfWritesToTheJournalAndAnIncludedFileSyncsOnce) {
  // Written before the journal includes it, so the sync that reads the include line finds the file
  // in place.
  dir.write("more.ledger", entry("Included", 1));
  uint64_t before = store->DataGeneration();
  dir.write("main.ledger", entry("Opening", 1000) + "include more.ledger\n");
  // The rest of the test needs the included file to be known from this sync, so a failure ends it
  // here.
  ASSERT_EQ(settled(before), 1u);
  ASSERT_EQ(payees(), (std::vector<std::string>{"Included", "Opening"}));

  // The included file is watched from the sync that read the include line on.
  before = store->DataGeneration();
  // Twenty writes 5 ms apart take around 100 ms, with gaps far shorter than the quiet period, so
  // they have to end in one sync. Each write replaces the last, which leaves only Burst19 beside
  // the two fixed payees.
  for (int i = 0; i < 20; ++i) {
    dir.write("more.ledger", entry("Included", 1) + entry("Burst" + std::to_string(i), i + 1));
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(settled(before), 1u);
  EXPECT_EQ(payees(), (std::vector<std::string>{"Burst19", "Included", "Opening"}));

  // A file beside the journal that it does not include starts nothing.
  before = store->DataGeneration();
  dir.write("notes.ledger", entry("Unrelated", 3));
  // A plain wait, because settled would spend its full 20 seconds waiting for a change that must
  // not come.
  std::this_thread::sleep_for(kQuiet * 4);
  EXPECT_EQ(store->DataGeneration(), before);
}

TEST_F(Watched, ABrokenEditKeepsTheDataAndTheErrorUntilFixed) {
  uint64_t before = store->DataGeneration();
  // The postings of 10 and -9 INR leave 1 INR over, and with both amounts given there is none to
  // infer, so the whole journal is refused.
  dir.write(
      "main.ledger",
      entry("Opening", 1000) +
          "2024/01/02 Unbalanced\n    Assets:Checking    10 INR\n    Equity:Opening  -9 INR\n");
  // Used only as a wait: the number of steps a failed sync takes is not part of this test.
  settled(before);
  ASSERT_TRUE(store->JournalError());
  EXPECT_NE(store->JournalError()->find("does not balance"), std::string::npos)
      << *store->JournalError();
  // The payees of the last good sync are still there, and nothing of the refused text has come in.
  EXPECT_EQ(payees(), std::vector<std::string>{"Opening"});

  before = store->DataGeneration();
  dir.write("main.ledger", entry("Opening", 1000) + entry("Fixed", 1));
  settled(before);
  EXPECT_FALSE(store->JournalError());
  EXPECT_EQ(payees(), (std::vector<std::string>{"Fixed", "Opening"}));
}

TEST_F(Watched, ASaveByTheEditorSyncsOnce) {
  uint64_t before = store->DataGeneration();
  // The hash is that of the text SetUp wrote, which is what the file still holds when the save
  // starts.
  auto saved = editor::SaveFile(*store, "main.ledger", entry("Opening", 1000) + entry("Saved", 2),
                                editor::ContentHash(entry("Opening", 1000)));
  ASSERT_TRUE(saved.ok());
  ASSERT_TRUE(saved.value.Saved);
  // One step in total, whether it comes from the save itself or from the watcher seeing the file
  // change.
  EXPECT_EQ(settled(before), 1u);
  EXPECT_EQ(payees(), (std::vector<std::string>{"Opening", "Saved"}));
}

}  // namespace
}  // namespace movra::watch

namespace movra::watch {
namespace {

// The journal's folder, or a folder of an included file, removed and made
// again (a restore from a backup, a checkout) is watched again: the next
// edit syncs without a manual sync, and the error of the missing journal
// goes away.
TEST(WatchedFolder, AFolderRemovedAndMadeAgainIsWatchedAgain) {
  testing::CapturedLog log;
  testing::TempDir dir;
  const fs::path books = dir.path() / "books";
  auto entry = [](const std::string& payee) {
    return "2024/01/01 " + payee + "\n    Assets:Checking    1 INR\n    Equity:Opening\n";
  };
  // Makes the folders on the way, since the test removes them. The stream is a temporary, so the
  // file is flushed and closed when the statement ends.
  auto write = [&](const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  };
  write(books / "main.ledger", entry("Opening") + "include 2024/jan.ledger\n");
  write(books / "2024/jan.ledger", entry("January"));
  auto db = db::Database::Open(dir.file("movra.db"));
  model::MigrateServeTables(*db);
  store::Store store(
      db, config::Config::FromString("journal_path: " + (books / "main.ledger").string()));
  sync::Run(store, {sync::Step::Journal});
  Watcher watcher(store, 100ms);
  auto payees = [&] {
    std::vector<std::string> out;
    db->With([&](db::Conn& c) {
      c.Query("SELECT DISTINCT payee FROM postings ORDER BY payee", {},
              [&](const db::Row& r) { out.push_back(r.Text(0)); });
    });
    return out;
  };
  // Polls every 10 ms for up to 20 seconds and asks once more at the end, so the result tells
  // whether the condition holds on return.
  auto waitFor = [&](const std::function<bool()>& done) {
    for (auto until = std::chrono::steady_clock::now() + 20s;
         !done() && std::chrono::steady_clock::now() < until;)
      std::this_thread::sleep_for(10ms);
    return done();
  };

  fs::remove_all(books);
  ASSERT_TRUE(waitFor([&] { return store.JournalError().has_value(); }));
  // Three of this watcher's quiet periods of 100 ms, so that the removal is dealt with before the
  // folder comes back. Without the pause both could fall into one edit, and the return of a folder
  // would not be tested.
  std::this_thread::sleep_for(300ms);
  write(books / "main.ledger", entry("Opening") + entry("Restored"));
  // A write is seen half done too (the file truncated first): wait for the
  // sync of the whole text.
  ASSERT_TRUE(waitFor([&] {
    return !store.JournalError() && payees() == std::vector<std::string>{"Opening", "Restored"};
  })) << store.JournalError().value_or("")
      << log.text();

  // The new folder is watched, and so is a subfolder made after it.
  write(books / "main.ledger", entry("Opening") + "include 2024/jan.ledger\n");
  // The journal now includes a file whose folder does not exist yet, so an error has to appear
  // first. It also proves that the edit in the new folder was noticed.
  ASSERT_TRUE(waitFor([&] { return store.JournalError().has_value(); }));
  std::this_thread::sleep_for(300ms);
  // Creates the subfolder and the file in quick succession, so the file may be there before
  // anything can watch its folder.
  write(books / "2024/jan.ledger", entry("February"));
  ASSERT_TRUE(waitFor([&] {
    return payees() == std::vector<std::string>{"February", "Opening"};
  })) << log.text();
  EXPECT_FALSE(store.JournalError());

  // The included file's folder alone removed and made again.
  fs::remove_all(books / "2024");
  // Here the journal itself is untouched; the error comes only from the included file having gone.
  ASSERT_TRUE(waitFor([&] { return store.JournalError().has_value(); }));
  std::this_thread::sleep_for(300ms);
  write(books / "2024/jan.ledger", entry("March"));
  ASSERT_TRUE(waitFor([&] {
    return payees() == std::vector<std::string>{"March", "Opening"};
  })) << log.text();
}

}  // namespace
}  // namespace movra::watch
