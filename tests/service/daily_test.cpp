/*
 * Checks DailyValuation against the slow way of valuing the same postings one by one. Each posting
 * goes into both the accumulator and a plain sum of GetMarketPrice, and the two totals must agree
 * on each day asked. Both read the same price cache, so a difference can only come from how the
 * accumulator groups or remembers postings.
 */
#include "service/daily.h"

#include <gtest/gtest.h>

#include "support/captured_log.h"
#include "support/ledger.h"

namespace movra::service {
namespace {

using testing::Ledger;
using testing::MakePosting;
using testing::MakePrice;

// Value(day) is the sum of GetMarketPrice(posting, day), whichever way the
// days are asked.
TEST(DailyValuation, EqualsValuingEachPosting) {
  Ledger l;
  Time d1 = Time::Date(2023, 4, 1);
  std::vector<Posting> postings = {
      MakePosting(d1, "Assets:Checking", "INR", 500, 500),
      MakePosting(d1, "Assets:Equity:F", "F", 10, 1000),
      MakePosting(d1.AddDate(0, 0, 2), "Assets:Equity:F", "F", -4, -480),
      MakePosting(d1, "Assets:Equity:J", "J", 3, 30),
      MakePosting(d1.AddDate(0, 0, 3), "Assets:Equity:J", "J", 1, 20),
      MakePosting(d1, "Assets:Equity:Z", "Z", 0, 70),  // no price at all
  };
  l.SetPostings(postings);
  l.SetPrices("1",
              {MakePrice(d1.AddDate(0, 0, 1), "F", 110), MakePrice(d1.AddDate(0, 0, 3), "F", 0),
               MakePrice(d1.AddDate(0, 0, 4), "F", 130)});
  auto cache = l.snapshot().prices;
  testing::CapturedLog log;
  DailyValuation v(*cache);
  for (const auto& p : postings) v.Add(p);
  // The two searches agree when the text occurs at most once, so valuing Z may not log repeatedly.
  EXPECT_EQ(log.text().find("Not found"), log.text().rfind("Not found"));
  // The last three days step backwards, so Value may not depend on ascending calls.
  for (int day : {0, 1, 2, 3, 4, 5, 2, 0, 4}) {
    Time d = d1.AddDate(0, 0, day);
    double want = 0;
    for (const auto& p : postings) want += GetMarketPrice(*cache, p, d);
    EXPECT_DOUBLE_EQ(v.Value(d), want) << day;
  }
}

}  // namespace
}  // namespace movra::service
