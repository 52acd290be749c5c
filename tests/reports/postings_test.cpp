#include "reports/postings.h"

#include <gtest/gtest.h>

#include <random>

#include "db/db.h"
#include "journal_legs.h"
#include "query/query.h"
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
  std::mt19937 rng(3);
  std::vector<Posting> postings;
  for (size_t i = 0; i < count; ++i) {
    Posting p;
    p.TransactionID = std::to_string(i / 2);
    p.Date = Time::Date(2015, 1, 1).AddDate(0, 0, int(rng() % 400));
    p.Payee = "payee";
    p.Account = accounts[rng() % 5];
    p.Commodity = "INR";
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

TEST(ReportPostingsTest, EmptyTable) {
  LedgerDB ledger;
  EXPECT_TRUE(SnapshotInOrder(ledger.snapshot()).empty());
  EXPECT_FALSE(FirstPostingDate(ledger.snapshot()).has_value());
}

TEST(ReportPostingsTest, LikeMatchesAsSQLite) {
  const char* accounts[] = {"Assets:Checking", "assets:checking", "ASSETS:CHECKING:Wallet",
                            "Assets:Checkin",  "Assetsx",         "Ässets:Checking",
                            "Expenses:Tax",    "expenses:TAX",    "Expenses:Taxi"};
  LedgerDB ledger;
  for (const char* pattern : {"Assets:Checking", "Expenses:Tax"}) {
    for (const char* account : accounts) {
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

TEST(ReportPostingsTest, RenderedTextEqualsThePostingWriter) {
  std::vector<Posting> postings(4);
  postings[0] = {7,
                 "tx \"1\"",
                 Time::Date(2023, 4, 1),
                 "Caf\xc3\xa9 \\ \"quoted\"\n\t\x01",
                 "Expenses:Food",
                 "INR",
                 0.1,
                 -1234567.891,
                 3.5e-7,
                 ""};
  postings[1] = {8,    "2",  Time::Date(2023, 4, 1), "", "Assets:Equity:NIFTY", "NIFTY",
                 1e21, -0.0, 123456789012.25,        ""};
  postings[2] = {9, "3", Time::Date(2024, 2, 29), "plain", "Assets:Checking", "INR", 1, 100, 0, ""};
  postings[3] = {
      10, "4", Time::Date(2024, 2, 29).InZone(330), "zone", "Assets:Checking", "INR", 2, 5, 0, ""};
  RenderedPostings rendered;
  ASSERT_TRUE(rendered.Render(postings));

  for (PostingRange range : {PostingRange{0, 4}, PostingRange{1, 3}, PostingRange{2, 2}}) {
    std::vector<Posting> part(postings.begin() + long(range.Begin),
                              postings.begin() + long(range.End));
    std::string expected;
    ASSERT_TRUE(json::Serialize(
        expected, [&](json::Writer& w) { return model::posting::WriteJSON(w, part); }));
    std::string text;
    rendered.AppendArray(text, range);
    EXPECT_EQ(text, expected) << range.Begin << ".." << range.End;
  }

  postings[1].Quantity = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(RenderedPostings().Render(postings));
}

}  // namespace
}  // namespace movra::reports
