/*
 * Holds the in-memory posting snapshot to the database query's results. The first test follows one
 * snapshot across a rewrite of the table and a cache reset; the second runs pairs of a Selection
 * and a Query meant to choose the same rows. Both compare IDs position by position, so order
 * counts as well as content.
 */
#include <gtest/gtest.h>

#include <vector>

#include "model/commodity/commodity.h"
#include "query/query.h"
#include "service/postings.h"
#include "support/ledger_db.h"

namespace movra::service {
namespace {

using testing::LedgerDB;
using testing::MakePosting;

Time march(int day) { return Time::Date(2023, 3, day); }

TEST(PostingSnapshot, QueryOrderOncePerPriceGeneration) {
  LedgerDB ledger;
  // Stored out of date order and with two postings on each of two days, so the comparison below
  // also covers ties on the date.
  ledger.SetPostings({MakePosting(march(2), "Assets:Checking", "INR", -500, -500),
                      MakePosting(march(1), "Expenses:Food", "INR", 10, 10),
                      MakePosting(march(2), "Expenses:Food", "INR", 500, 500),
                      MakePosting(march(1), "Assets:Checking", "INR", -10, -10)});
  auto first = ledger.snapshot().postings;
  auto queried = query::Query::Init(ledger.db()).All();
  ASSERT_EQ(first->postings.size(), queried.size());
  for (size_t i = 0; i < queried.size(); ++i) EXPECT_EQ(first->postings[i].ID, queried[i].ID);
  EXPECT_EQ(first->prices, ledger.snapshot().prices);

  // A sync rewrites the table and resets the price cache; until then the
  // snapshot stays, as the prices derived from the same postings do.
  ledger.SetPostings({MakePosting(march(3), "Assets:Checking", "INR", 1, 1)});
  // Handles are compared here, not contents: the table already holds the new posting, yet the
  // snapshot in use must be the same object until ResetCaches.
  EXPECT_EQ(ledger.snapshot().postings, first);
  ledger.ResetCaches();
  auto second = ledger.snapshot().postings;
  ASSERT_EQ(second->postings.size(), 1u);
  EXPECT_EQ(second->postings[0].Date, march(3));
  EXPECT_EQ(first->postings.size(), 4u);  // a reader of the old one keeps it whole
}

TEST(PostingSnapshot, SelectMatchesThePostingQuery) {
  LedgerDB ledger;
  ledger.SetPostings({MakePosting(march(1), "Assets:Checking", "INR", -500, -500),
                      MakePosting(march(1), "assets:checking", "INR", 5, 5),
                      MakePosting(march(1), "Assets:Checking:Sub", "INR", 7, 7),
                      MakePosting(march(2), "Assets:Equity:NIFTY", "NIFTY", 2, 300),
                      MakePosting(march(2), "ASSETS:Debt:FD", "INR", 3, 3),
                      MakePosting(march(3), "Liabilities:Card", "INR", -40, -40),
                      MakePosting(march(3), "liabilities:Loan", "INR", 60, 60),
                      MakePosting(march(3), "Expenses:Interest:Loan", "INR", 0, 0),
                      MakePosting(march(4), "Éxpenses:Food", "INR", 9, 9)});
  auto& db = ledger.db();
  // An empty commodity list is a case of its own: the selection's pointer is set but the list
  // names nothing, unlike the cases that leave it out.
  const std::vector<model::commodity::Commodity> nifty{{.Name = "NIFTY"}}, none;
  // Each selection stands beside the query that defines its answer. Excluding Assets:Checking
  // without a wildcard also drops assets:checking but keeps Assets:Checking:Sub, and the é prefix
  // finds nothing because SQLite's LIKE folds case for ASCII letters only.
  struct Case {
    Selection selection;
    query::Query query;
  } cases[] = {
      {{{"Assets:", "Liabilities:"}},
       query::Query::Init(db).Like("Assets:%").OrLike("Liabilities:%")},
      {{.Prefixes = {"Assets:"}, .Excluded = {"Assets:Checking"}},
       query::Query::Init(db).Like("Assets:%").NotLike("Assets:Checking")},
      {{.Prefixes = {"Liabilities:"}, .Credit = true},
       query::Query::Init(db).Like("Liabilities:%").Credit()},
      {{.Prefixes = {"Assets:"}, .Commodities = &nifty},
       query::Query::Init(db).Commodities(nifty).Like("Assets:%")},
      {{.Prefixes = {"Assets:"}, .Commodities = &none},
       query::Query::Init(db).Commodities(none).Like("Assets:%")},
      {{{"éxpenses:"}}, query::Query::Init(db).Like("éxpenses:%")},
  };
  auto all = ledger.snapshot().postings->postings;
  for (const auto& c : cases) {
    auto want = c.query.All();
    auto got = Select(all, c.selection);
    ASSERT_EQ(got.size(), want.size()) << c.query.ConditionText();
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i].ID, want[i].ID);
  }
}

}  // namespace
}  // namespace movra::service
