/*
 * Checks that the postings which reports read from the in-memory snapshot agree with what the
 * database query returns, taking the query as the reference. A seeded journal goes into a test
 * ledger, is read through both paths, and the lists are compared by ID and date. A second test
 * puts the service's account matching beside SQLite's own LIKE, so that a filter applied in memory
 * picks the rows the SQL would.
 */
#include <gtest/gtest.h>

#include <random>

#include "db/db.h"
#include "query/query.h"
#include "reports/journal_legs.h"
#include "reports/postings.h"
#include "service/postings.h"
#include "support/ledger_db.h"

namespace movra::reports {
namespace {

using testing::IDs;
using testing::LedgerDB;

// Enough rows for several readers, with many postings on one day and equal
// amounts, so that the order falls back to amount and ID; rows are stored
// out of date order.
std::vector<Posting> generated(size_t count) {
  const char* accounts[] = {"Assets:Checking", "assets:equity:x", "Expenses:Food", "Income:Salary",
                            "Liabilities:Card"};
  // A fixed seed gives the same journal on each run, so a failure can be repeated.
  std::mt19937 rng(3);
  std::vector<Posting> postings;
  for (size_t i = 0; i < count; ++i) {
    Posting p;
    p.TransactionID = std::to_string(i / 2);
    p.Date = Time::Date(2015, 1, 1).AddDate(0, 0, int(rng() % 400));
    p.Payee = "payee";
    p.Account = accounts[rng() % 5];
    p.Commodity = "INR";
    // The cast comes before the subtraction because the generator's result is unsigned and 0 - 3
    // would wrap; the amounts run from -30 to 30 in steps of 10.
    p.Amount = p.Quantity = double(int(rng() % 7) - 3) * 10;
    postings.push_back(p);
  }
  return postings;
}

// The query's selection ordered by instant, then amount descending, then ID.
std::vector<Posting> byInstant(std::vector<Posting> postings) {
  std::stable_sort(postings.begin(), postings.end(), [](const Posting& a, const Posting& b) {
    if (a.Date.instant() != b.Date.instant()) return a.Date.instant() < b.Date.instant();
    if (a.Amount != b.Amount) return a.Amount > b.Amount;
    return a.ID < b.ID;
  });
  return postings;
}

TEST(ReportPostingsTest, SnapshotInOrderEqualsTheQueryByInstant) {
  LedgerDB ledger;
  auto postings = generated(5000);
  // Stored in another zone, its text sorts after a later instant.
  postings[0].Date = Time::Date(2015, 1, 2).Add(-std::chrono::minutes(330)).InZone(330);
  postings[1].Date = Time::Date(2015, 1, 1).Add(std::chrono::hours(20));
  ledger.SetPostings(postings);
  auto q = [&] { return query::Query::Init(ledger.db()); };
  auto income = [](const Posting& p) {
    return service::AccountLikePrefix(p.Account, "Income:") ||
           service::AccountLikeEqual(p.Account, "Expenses:Food");
  };
  for (const auto& [loaded, snapshot] :
       {std::pair{byInstant(q().All()), SnapshotInOrder(ledger.snapshot())},
        std::pair{byInstant(q().All()), *AllInOrder(ledger.snapshot())},
        std::pair{byInstant(q().Like("Income:%").OrLike("Expenses:Food").All()),
                  SnapshotInOrder(ledger.snapshot(), income)}}) {
    ASSERT_EQ(IDs(snapshot), IDs(loaded));
    for (size_t i = 0; i < loaded.size(); ++i) ASSERT_EQ(snapshot[i].Date, loaded[i].Date);
  }
  EXPECT_EQ(FirstPostingDate(ledger.snapshot()), q().First().Date);
}

TEST(ReportPostingsTest, LikeMatchesAsSQLite) {
  const char* accounts[] = {"Assets:Checking", "assets:checking", "ASSETS:CHECKING:Wallet",
                            "Assets:Checkin",  "Assetsx",         "Ässets:Checking",
                            "Expenses:Tax",    "expenses:TAX",    "Expenses:Taxi"};
  LedgerDB ledger;
  for (const char* pattern : {"Assets:Checking", "Expenses:Tax"}) {
    for (const char* account : accounts) {
      // SQLite supplies the expected answers, so no table of them is kept here. For
      // ASSETS:CHECKING:Wallet against Assets:Checking the plain pattern fails and the one with %
      // matches, since LIKE ignores ASCII case.
      bool equal = false, prefix = false;
      ledger.db().With([&](db::Conn& conn) {
        conn.Query("SELECT ? like ?, ? like ?",
                   {std::string(account), std::string(pattern), std::string(account),
                    std::string(pattern) + "%"},
                   [&](const db::Row& r) {
                     equal = r.Int(0) != 0;
                     prefix = r.Int(1) != 0;
                   });
      });
      EXPECT_EQ(service::AccountLikeEqual(account, pattern), equal)
          << account << " like " << pattern;
      EXPECT_EQ(service::AccountLikePrefix(account, pattern), prefix)
          << account << " like " << pattern << "%";
    }
  }
}

}  // namespace
}  // namespace movra::reports
