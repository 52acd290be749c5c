// The harvest route's answer to a failure of its computation.
#include <gtest/gtest.h>

#include "support/captured_log.h"
#include "support/ledger_db.h"
#include "support/test_server.h"

namespace movra::reports {
namespace {

using testing::LedgerDB;
using testing::MakePosting;
using testing::MakePrice;

TEST(HarvestRoute, ACommodityWithoutPricesAnswers500AndTheServerKeepsServing) {
  // INR is listed as a commodity with a harvest setting although it is also the default currency,
  // so the harvest computation takes up the checking account and needs a price for it.
  LedgerDB l(R"(default_currency: INR
commodities:
  - name: INR
    harvest: 30
)");
  Time now = Time::Now();
  // The default currency is never priced from postings.
  l.SetPostings({MakePosting(now.AddDate(0, 0, -400), "Assets:Checking", "INR", 10, 10)});
  testing::CapturedLog log;
  testing::TestServer server(l.store());

  auto res = server.Get("/api/harvest");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 500);
  // Calling rfind from position 0 can match only at the start, so this is a prefix test and the
  // message may go on after it.
  EXPECT_EQ(res->body.rfind(R"({"error":"Price not found INR: no price of INR is stored.)", 0), 0u)
      << res->body;
  EXPECT_NE(log.text().find("Price not found INR"), std::string::npos);

  // Another route answering 200 on the same server shows that the failure ended with its own
  // request.
  res = server.Get("/api/capital_gains");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);

  // Once priced, the same route answers.
  l.SetPrices("9", {MakePrice(now.AddDate(0, 0, -1), "INR", 1.5, "9")});
  // The price was written after the server had already worked on this ledger, so what it holds in
  // its caches is dropped before the next request.
  l.ResetCaches();
  res = server.Get("/api/harvest");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8");
  EXPECT_NE(res->body.find(R"("harvestables":{"Assets:Checking":{)"), std::string::npos);
  // Ten units that cost 10 are worth 10 × 1.5 = 15, a gain of 5.
  EXPECT_NE(res->body.find(R"("harvestable_units":10.0,"unrealized_gain":5.0)"), std::string::npos);
}

}  // namespace
}  // namespace movra::reports
