/*
 * Checks the arithmetic and JSON form of a Posting and how postings are stored. The table can be
 * replaced in one call with UpsertAll, or by a Refill, which gathers rows aside: Add each row,
 * Commit, then Replace to put them in the place of the old ones. The storage tests call Migrate
 * before using these, and most open a database file in a temporary directory of their own.
 */
#include "model/posting/posting.h"

#include <gtest/gtest.h>

#include <cmath>

#include "db/db.h"
#include "support/tempdir.h"
#include "utils/error.h"

namespace movra::model::posting {
namespace {

TEST(Posting, ArithmeticKeepsUnitPrice) {
  Posting p;
  p.Account = "Liabilities:Loan:Home";
  p.Quantity = 10;
  p.Amount = 1000;
  // WithQuantity returns a changed copy and leaves p alone, while AddQuantity below changes the
  // object itself. Both keep the unit price: 1000 / 10 is 100, so 5 units are worth 500.
  Posting half = p.WithQuantity(5);
  EXPECT_EQ(half.Quantity, 5);
  EXPECT_EQ(half.Amount, 500);
  EXPECT_EQ(p.Amount, 1000);
  EXPECT_EQ(p.Price(), 100);
  Posting q = p;
  q.AddQuantity(-10);
  EXPECT_EQ(q.Quantity, 0);
  EXPECT_EQ(q.Amount, 0);
  Posting zero;
  // Without a quantity there is no unit price; the answer is NaN, so callers must check before
  // they compute with it.
  EXPECT_TRUE(std::isnan(zero.Price()));
  // The number says how many leading parts of the account to drop. Dropping all three leaves an
  // empty text.
  EXPECT_EQ(p.RestName(0), "Liabilities:Loan:Home");
  EXPECT_EQ(p.RestName(1), "Loan:Home");
  EXPECT_EQ(p.RestName(2), "Home");
  EXPECT_EQ(p.RestName(3), "");
}

TEST(Posting, JsonFormCarriesEveryKey) {
  Posting p;
  p.ID = 3;
  p.TransactionID = "7";
  p.Date = Time::Date(2023, 4, 1);
  p.Payee = "Say \"hi\"";
  p.Account = "Assets:Equity:NIFTY";
  p.Commodity = "NIFTY";
  p.Quantity = 10;
  p.Amount = 1000;
  p.Note = "kept in the table, not in the JSON form";
  std::string out;
  ASSERT_TRUE(json::Serialize(out, [&](json::Writer& w) { return WriteJSON(w, p); }));
  // Dates are written as UTC times, and whole numbers keep a decimal, as in 10.0. The market
  // amount was not set and still appears, as 0.0.
  EXPECT_EQ(out,
            R"({"id":3,"transaction_id":"7","date":"2023-04-01T00:00:00Z","payee":"Say \"hi\"",)"
            R"("account":"Assets:Equity:NIFTY","commodity":"NIFTY","quantity":10.0,)"
            R"("amount":1000.0,"market_amount":0.0})");
  std::vector<Posting> none;
  // The same string is used again: Serialize replaces its old content rather than adding to it.
  ASSERT_TRUE(json::Serialize(out, [&](json::Writer& w) { return WriteJSON(w, none); }));
  EXPECT_EQ(out, "[]");
  // JSON has no form for NaN, so Serialize reports failure.
  p.Amount = NAN;
  EXPECT_FALSE(json::Serialize(out, [&](json::Writer& w) { return WriteJSON(w, p); }));
}

TEST(Posting, UpsertAllReplacesTableWithIdsInListOrder) {
  testing::TempDir dir;
  auto db = db::Database::Open(dir.file("p.db"));
  Migrate(*db);
  auto count = [&] {
    int64_t n = 0;
    db->With([&](db::Conn& c) {
      c.Query("SELECT count(*) FROM postings", {}, [&](const db::Row& r) { n = r.Int(0); });
    });
    return n;
  };
  // The second round shows that rows are replaced, not added: the count stays 3 and the ids start
  // at 1 again. The ids are also written back into the caller's list.
  for (int round = 0; round < 2; ++round) {
    std::vector<Posting> rows(3);
    for (int i = 0; i < 3; ++i) {
      rows[i].Account = "Assets:A" + std::to_string(i);
      rows[i].Date = Time::Date(2023, 1, 1 + i);
    }
    UpsertAll(*db, rows);
    EXPECT_EQ(rows[0].ID, 1u);
    EXPECT_EQ(rows[2].ID, 3u);
    EXPECT_EQ(count(), 3);
  }
  // An empty list is not ignored; it empties the table.
  std::vector<Posting> empty;
  UpsertAll(*db, empty);
  EXPECT_EQ(count(), 0);
}

// A database filled before notes were kept opens, reads its rows with empty
// notes and forgets its last sync, so that the next start reads the journal
// again; a sync then stores the notes, and a later start keeps its note.
TEST(Posting, ATableFromBeforeNotesIsExtendedAndItsSyncForgotten) {
  testing::TempDir dir;
  auto db = db::Database::Open(dir.file("p.db"));
  // Builds the older tables by hand, before Migrate runs: postings has no column for notes, and
  // journal_read holds a finished sync.
  db->With([&](db::Conn& c) {
    c.Exec(
        "CREATE TABLE postings (id integer PRIMARY KEY, transaction_id text, date datetime, "
        "payee text, account text, commodity text, quantity real, amount real)");
    c.Exec(
        "INSERT INTO postings VALUES (1, '1', '2023-04-01 00:00:00+00:00', 'Shop', "
        "'Expenses:Food', 'INR', 5, 5)");
    c.Exec(
        "CREATE TABLE journal_read (id INTEGER PRIMARY KEY CHECK (id = 1), read_at INTEGER NOT "
        "NULL, sources TEXT)");
    c.Exec("INSERT INTO journal_read VALUES (1, 0, 'main.ledger')");
  });
  ASSERT_EQ(JournalSources(*db), "main.ledger");
  auto rows = [&] {
    std::vector<Posting> out;
    db->With([&](db::Conn& c) {
      // FromRow reads columns by the order of kColumns, so the query has to select exactly that
      // list.
      c.Query(std::string("SELECT ") + kColumns + " FROM postings ORDER BY id", {},
              [&](const db::Row& r) { out.push_back(FromRow(r)); });
    });
    return out;
  };

  Migrate(*db);
  auto old = rows();
  ASSERT_EQ(old.size(), 1u);
  EXPECT_EQ(old[0].Account, "Expenses:Food");
  EXPECT_EQ(old[0].Note, "");
  // With the sources forgotten, nothing claims that the stored rows are up to date with the
  // journal.
  EXPECT_FALSE(JournalSources(*db));

  std::vector<Posting> fresh(2);
  fresh[0].Note = "receipt 114\n:groceries:";
  fresh[0].Date = fresh[1].Date = Time::Date(2023, 4, 1);
  db->With([&](db::Conn& c) {
    Refill refill(c);
    for (auto& p : fresh) refill.Add(p);
    refill.Commit();
  });
  // Replace runs after the callback with the committed refill, and records the journal's sources
  // along with the new rows.
  Refill::Replace(*db, Refill::Read{{}, "main.ledger"});
  // The table now has its notes column, so this second run must change nothing: both the note and
  // the recorded sources stay.
  Migrate(*db);
  auto stored = rows();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].Note, "receipt 114\n:groceries:");
  EXPECT_EQ(stored[1].Note, "");
  EXPECT_EQ(JournalSources(*db), "main.ledger");
}

TEST(Posting, RefillTakesThePlaceOfTheTableAllAtOnce) {
  testing::TempDir dir;
  auto db = db::Database::Open(dir.file("p.db"));
  Migrate(*db);
  // Gives the table as one string, such as "1:Old:A 2:Old:B ", so that ids, accounts and order are
  // compared together.
  auto accounts = [&] {
    std::string all;
    db->With([&](db::Conn& c) {
      c.Query("SELECT id, account FROM postings ORDER BY id", {},
              [&](const db::Row& r) { all += std::to_string(r.Int(0)) + ":" + r.Text(1) + " "; });
    });
    return all;
  };
  std::vector<Posting> old(2);
  old[0].Account = "Old:A";
  old[1].Account = "Old:B";
  UpsertAll(*db, old);

  Posting p;
  p.Date = Time::Date(2023, 1, 1);
  p.Account = "New:A";
  // Given up before its commit, or committed and not yet put in place, a
  // refill changes nothing that readers see.
  db->With([&](db::Conn& c) {
    // Goes out of scope without Commit, which gives the refill up.
    Refill refill(c);
    refill.Add(p);
  });
  EXPECT_EQ(accounts(), "1:Old:A 2:Old:B ");
  db->With([&](db::Conn& c) {
    Refill refill(c);
    // Ids count from 1 in each refill, whatever the current table holds and although an earlier
    // refill was given up.
    EXPECT_EQ(refill.Add(p), 1u);
    EXPECT_EQ(refill.Add(p), 2u);
    EXPECT_EQ(refill.Add(p), 3u);
    refill.Commit();
  });
  EXPECT_EQ(accounts(), "1:Old:A 2:Old:B ");
  // Only this call makes the three new rows visible, and the two old ones disappear with it.
  Refill::Replace(*db);
  EXPECT_EQ(accounts(), "1:New:A 2:New:A 3:New:A ");
  // Nothing is left to put in place twice.
  EXPECT_THROW(Refill::Replace(*db), movra::Error);
  EXPECT_EQ(accounts(), "1:New:A 2:New:A 3:New:A ");
}

// A refill commits as it goes: given up after many rows it still leaves the
// table as it was and no half-written refill; the table it replaced is
// gone once the next refill has begun.
TEST(Posting, ALongRefillGivenUpLeavesNothingAndReplacedRowsAreDroppedNext) {
  testing::TempDir dir;
  auto db = db::Database::Open(dir.file("p.db"));
  Migrate(*db);
  // Joins the first column of each row, with a space after each value, which is why the expected
  // texts end in a space.
  auto query = [&](const std::string& sql) {
    std::string all;
    db->With(
        [&](db::Conn& c) { c.Query(sql, {}, [&](const db::Row& r) { all += r.Text(0) + " "; }); });
    return all;
  };
  auto tables = [&] {
    return query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
  };
  // Row count, highest id and first account in one text. "New" sorts before "Old", so a single new
  // row among the old ones would show in the last part.
  const std::string postings =
      "SELECT count(*) || ':' || max(id) || ':' || min(account) FROM postings";
  std::vector<Posting> old(3);
  for (auto& p : old) p.Account = "Old";
  UpsertAll(*db, old);

  constexpr int kRows = 20000;
  Posting p;
  p.Date = Time::Date(2023, 1, 1);
  p.Account = "New";
  db->With([&](db::Conn& c) {
    Refill refill(c);
    // Ends without Commit after 20000 rows, when part of them has already been committed along the
    // way.
    for (int i = 0; i < kRows; ++i) refill.Add(p);
  });
  EXPECT_EQ(query(postings), "3:3:Old ");
  EXPECT_EQ(tables().find("postings_refill"), std::string::npos) << tables();

  db->With([&](db::Conn& c) {
    Refill refill(c);
    for (int i = 0; i < kRows; ++i) refill.Add(p);
    refill.Commit();
  });
  Refill::Replace(*db);
  EXPECT_EQ(query(postings), std::to_string(kRows) + ":" + std::to_string(kRows) + ":New ");
  db->With([&](db::Conn& c) {
    Refill refill(c);
    // Checked while the refill is still open and has no rows, so beginning one is enough to drop
    // the replaced table.
    EXPECT_EQ(tables().find("postings_replaced"), std::string::npos) << tables();
  });
}

TEST(Database, EmptyPathIsOneDatabaseForTheWholeProcess) {
  auto db = db::Database::Open("");
  Migrate(*db);
  std::vector<Posting> rows(2);
  UpsertAll(*db, rows);
  // Every later use of the handle, from any thread, sees the same rows.
  int64_t n = 0;
  // Counts on a second thread, which would not find the two rows if each thread had a database of
  // its own. The join comes before n is read, so the threads do not race on it.
  std::thread([&] {
    db->With([&](db::Conn& c) {
      c.Query("SELECT count(*) FROM postings", {}, [&](const db::Row& r) { n = r.Int(0); });
    });
  }).join();
  EXPECT_EQ(n, 2);
}

}  // namespace
}  // namespace movra::model::posting
