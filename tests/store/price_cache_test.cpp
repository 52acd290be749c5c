// The store's price cache: built once per generation of the tables, and a
// failed read leaves it to the next reader.
#include <gtest/gtest.h>

#include "db/db.h"
#include "model/price/price.h"
#include "service/price.h"
#include "support/ledger_db.h"
#include "utils/error.h"

namespace movra::service {
namespace {

using testing::LedgerDB;
using testing::MakePrice;

Time april(int day) { return Time::Date(2023, 4, day); }

TEST(PriceCache, AResetSeesTheNextDatabaseState) {
  LedgerDB l;
  l.SetPrices("1", {MakePrice(april(1), "NIFTY", 100)});
  EXPECT_EQ(GetUnitPrice(*l.snapshot().prices, "NIFTY", april(2)).Value, 100);
  l.SetPrices("1", {MakePrice(april(1), "NIFTY", 200)});
  EXPECT_EQ(GetUnitPrice(*l.snapshot().prices, "NIFTY", april(2)).Value, 100);  // built once
  l.ResetCaches();
  EXPECT_EQ(GetUnitPrice(*l.snapshot().prices, "NIFTY", april(2)).Value, 200);
}

TEST(PriceCache, DatabaseFailureIsFatalAndTheNextReaderRetries) {
  LedgerDB l;
  l.db().With([](db::Conn& c) { c.Exec("DROP TABLE prices"); });
  EXPECT_THROW(GetUnitPrice(*l.snapshot().prices, "NIFTY", april(1)), movra::Error);
  model::price::Migrate(l.db());
  l.SetPrices("1", {MakePrice(april(1), "NIFTY", 100)});
  EXPECT_EQ(GetUnitPrice(*l.snapshot().prices, "NIFTY", april(2)).Value, 100);
}

}  // namespace
}  // namespace movra::service
