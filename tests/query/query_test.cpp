/*
 * Checks the posting query builder: the SQL condition it assembles, the rows that condition
 * selects, and their order. A fixture fills a database file with eight postings over four days;
 * the cases chain conditions on a Query and read it through All or First. The remaining cases
 * cover an empty table and the connection settings that a full read changes for a while.
 */
#include "query/query.h"

#include <gtest/gtest.h>

#include "db/db.h"
#include "log/log.h"
#include "support/tempdir.h"
#include "utils/error.h"

namespace movra::query {
namespace {

// Quantity and amount are equal, so only the commodity tells a holding from cash in these rows.
Posting make(int day, const std::string& account, double amount,
             const std::string& commodity = "INR") {
  Posting p;
  p.Date = Time::Date(2023, 4, day);
  p.Account = account;
  p.Commodity = commodity;
  p.Quantity = amount;
  p.Amount = amount;
  p.Payee = "p";
  return p;
}

Commodity named(const std::string& name) {
  Commodity c;
  c.Name = name;
  return c;
}

class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = db::Database::Open(dir.file("q.db"));
    model::posting::Migrate(*db);
    // Day 1 holds 500 and -500 on the same account, which makes the order within a day visible.
    std::vector<Posting> rows = {
        make(1, "Assets:Checking", 500),
        make(1, "Assets:Checking", -500),
        make(2, "Assets:Equity:NIFTY", 1000, "NIFTY"),
        make(2, "Liabilities:Bank:Loan", -900),
        make(3, "Liabilities:Card", -50),
        make(3, "Expenses:Rent", 50),
        make(4, "Assets:Checking:Wallet", 10),
        make(4, "Income:Salary:Acme", -10),
    };
    model::posting::UpsertAll(*db, rows);
  }
  // Keeps the order of the result, so comparing with a list checks the sorting as well as the
  // selection.
  std::vector<std::string> accounts(const Query& q) {
    std::vector<std::string> out;
    for (const auto& p : q.All()) out.push_back(p.Account + "=" + std::to_string(int(p.Amount)));
    return out;
  }
  // Declared before the database handle and thus destroyed after it, so the handle is gone before
  // the directory that holds its file.
  testing::TempDir dir;
  db::DB db;
};

TEST_F(QueryTest, ConditionsGroupWithAndBindingTighterThanOr) {
  struct Case {
    const char* name;
    Query query;
    std::string where;
    std::vector<std::string> rows;
  };
  // Starts a new Query for each use, so no case inherits the conditions of another.
  auto q = [&] { return Query::Init(*db); };
  // In the first case AND joins only the last two patterns: Assets:Checking is kept without
  // containing Bank, while Liabilities:Card is dropped. Grouping from left to right would demand
  // Bank of the assets too. A condition that contains AND itself gets parentheses. An empty
  // commodity list becomes "in (NULL)", which is true for no row, so it selects nothing instead of
  // everything.
  Case cases[] = {
      {"assets or liabilities containing Bank",
       q().Like("Assets:%").OrLike("Liabilities:%").Like("%Bank%"),
       "account like ? OR account like ? AND account like ?",
       {"Assets:Checking=500", "Assets:Checking=-500", "Assets:Equity:NIFTY=1000",
        "Liabilities:Bank:Loan=-900", "Assets:Checking:Wallet=10"}},
      {"a and not b and c or d",
       q().Like("Assets:%")
           .NotLike("Assets:Checking")
           .Where("amount > ?", 100)
           .Or("account = ?", "Expenses:Rent"),
       "account like ? AND account not like ? AND amount > ? OR account = ?",
       {"Assets:Equity:NIFTY=1000", "Expenses:Rent=50"}},
      {"a condition with its own AND is parenthesised",
       q().Like("%:%").Where("date between ? AND ?", Time::Date(2023, 4, 2),
                             Time::Date(2023, 4, 3)),
       "account like ? AND (date between ? AND ?)",
       {"Assets:Equity:NIFTY=1000", "Liabilities:Bank:Loan=-900", "Expenses:Rent=50",
        "Liabilities:Card=-50"}},
      {"lower-case pattern matches regardless of case",
       q().Like("assets:checking%"),
       "account like ?",
       {"Assets:Checking=500", "Assets:Checking=-500", "Assets:Checking:Wallet=10"}},
      {"credit", q().Like("Liabilities:%").Credit(), "account like ? AND amount > 0", {}},
      {"no condition selects everything, newest first, amount descending",
       q().Desc().Like("Assets:Checking"),
       "account like ?",
       {"Assets:Checking=500", "Assets:Checking=-500"}},
      {"empty commodity list matches nothing", q().Commodities({}), "commodity in (NULL)", {}},
      {"commodity list expands to one parameter each",
       q().Commodities({named("NIFTY"), named("PPFAS")}),
       "commodity in (?,?)",
       {"Assets:Equity:NIFTY=1000"}},
  };
  for (auto& c : cases) {
    // The text holds placeholders only; the row check that follows shows that the values are bound
    // in the same order.
    EXPECT_EQ(c.query.ConditionText(), c.where) << c.name;
    EXPECT_EQ(accounts(c.query), c.rows) << c.name;
  }
  // Dates bind as their stored text, never pasted into the condition.
  auto p = q().Where("date between ? AND ?", Time::Date(2023, 4, 2), Time::Date(2023, 4, 3))
               .Parameters();
  EXPECT_EQ(timetext::FormatStored(std::get<Time>(p[0])), "2023-04-02 00:00:00+00:00");
}

TEST_F(QueryTest, OrderingIsDateThenAmountDescendingBothWays) {
  auto asc = Query::Init(*db).All();
  ASSERT_EQ(asc.size(), 8u);
  EXPECT_EQ(asc[0].Amount, 500);
  EXPECT_EQ(asc[1].Amount, -500);
  // Desc turns round the dates but not the amounts: day 4 comes first, yet day 1 still ends the
  // list with 500 before -500.
  auto desc = Query::Init(*db).Desc().All();
  EXPECT_EQ(desc[0].Date, Time::Date(2023, 4, 4));
  EXPECT_EQ(desc[6].Amount, 500);
  EXPECT_EQ(desc[7].Amount, -500);
  // First follows the same order as All, so it returns the 500 of day 1.
  EXPECT_EQ(Query::Init(*db).First().Amount, 500);
}

TEST(QueryEmpty, AllIsEmptyAndFirstIsRecordNotFound) {
  testing::TempDir dir;
  auto db = db::Database::Open(dir.file("e.db"));
  model::posting::Migrate(*db);
  EXPECT_TRUE(Query::Init(*db).All().empty());
  try {
    Query::Init(*db).First();
    // Reached only if First did not throw. FAIL records the failure and returns, so it does not
    // end up in the handler below.
    FAIL() << "First on an empty table must fail";
  } catch (const movra::Error& e) {
    EXPECT_STREQ(e.what(), "record not found");
  }
}

// The read of all postings sets the connection's mapping and page cache
// down while it sorts, and leaves them as they were: every later read on
// that pooled connection would be slower otherwise.
TEST_F(QueryTest, ReadingAllPutsTheConnectionsSettingsBack) {
  auto setting = [](db::Conn& conn, const std::string& name) {
    int64_t value = 0;
    conn.Query("PRAGMA " + name, {}, [&](const db::Row& r) { value = r.Int(0); });
    return value;
  };
  db->With([&](db::Conn& conn) {
    const int64_t mapped = setting(conn, "mmap_size"), cache = setting(conn, "cache_size");
    // With a mapping of 0 at the start, a read that left it switched off would go unnoticed.
    ASSERT_GT(mapped, 0);
    // Passes the connection in, so that the settings compared afterwards belong to the one that
    // did the reading and not to another from the pool.
    EXPECT_EQ(Query::Init(*db).All(conn).size(), 8u);
    EXPECT_EQ(setting(conn, "mmap_size"), mapped);
    EXPECT_EQ(setting(conn, "cache_size"), cache);
  });
}

}  // namespace
}  // namespace movra::query
