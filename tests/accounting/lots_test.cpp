/*
 * Checks that sales use up purchases first in, first out, counted once in units and once in money.
 * Postings go in by date, a callback collects the matches, and Open() shows what is left.
 */
#include "accounting/lots.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "support/ledger.h"

namespace movra::accounting {
namespace {

using testing::MakePosting;

TEST(Lots, SalesReportEachLotTheyUseAndKeepTheUnitPrice) {
  Time d = Time::Date(2023, 4, 1);
  Lots<Posting> lots;
  std::vector<std::pair<double, double>> matched;  // lot's units before, units taken
  auto record = [&](const Posting& lot, double units) { matched.push_back({lot.Quantity, units}); };
  lots.AddByQuantity(MakePosting(d, "A", "F", 10, 100), record);
  lots.AddByQuantity(MakePosting(d.AddDate(0, 0, 1), "A", "F", 10, 300), record);
  // Takes all 10 units of the first lot and 5 of the second, whose price stays 30, so its last 5
  // units are worth 150.
  lots.AddByQuantity(MakePosting(d.AddDate(0, 0, 2), "A", "F", -15, -450), record);
  EXPECT_EQ(matched, (std::vector<std::pair<double, double>>{{10, 10}, {10, 5}}));
  ASSERT_EQ(lots.Open().size(), 1u);
  EXPECT_DOUBLE_EQ(lots.Open()[0].Quantity, 5);
  EXPECT_DOUBLE_EQ(lots.Open()[0].Amount, 150);

  // Beyond the open lots nothing is matched; the queue is empty.
  matched.clear();
  // Only 5 of the 8 units find a lot, so record runs once.
  lots.AddByQuantity(MakePosting(d.AddDate(0, 0, 3), "A", "F", -8, -240), record);
  EXPECT_EQ(matched, (std::vector<std::pair<double, double>>{{5, 5}}));
  EXPECT_TRUE(lots.Open().empty());
}

// The smallest record the Schedule AL keeps per lot.
struct Lot {
  double Quantity;
  double Amount;
};

TEST(Lots, ByAmountUsesUpAmountsAndKeepsQuantities) {
  Lots<Lot> lots;
  lots.Add({1000, 1000}, true);
  lots.Add({500, 500}, true);
  // Uses up the first 1000 and 200 of the second lot's 500: Amount falls to 300, Quantity stays
  // 500.
  lots.Add({-1200, -1200}, true);
  ASSERT_EQ(lots.Open().size(), 1u);
  EXPECT_DOUBLE_EQ(lots.Open()[0].Amount, 300);
  EXPECT_DOUBLE_EQ(lots.Open()[0].Quantity, 500);
}

}  // namespace
}  // namespace movra::accounting
