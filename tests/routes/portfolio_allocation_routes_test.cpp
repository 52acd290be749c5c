// The portfolio allocation as the route answers it.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "reports/portfolio_holdings.h"
#include "reports/report_fixture.h"
#include "support/ledger_db.h"
#include "support/test_server.h"

namespace movra::reports::portfolio_allocation {
namespace {

TEST(PortfolioAllocationRoute, AnswersTheGroupingsWithTheirMembers) {
  testing::LedgerDB ledger(kConfig);
  // The migration comes before the holdings are stored, since both StoreHoldings and the upsert
  // below follow on the same database.
  model::portfolio::Migrate(ledger.db());
  StoreHoldings(ledger);
  model::portfolio::UpsertAll(ledger.db(), "mutualfund", "100",
                              {holding("100", "HDFC Bank", "equity", "", "Banks", "ISIN1", 7.5)});
  testing::TestServer srv(ledger.store());
  // The references taken below point into this document, so it has to outlive them.
  auto doc = srv.GetJSON("/api/portfolio_allocation");
  using Members = std::vector<std::string>;
  // The lists are compared as vectors, so the order of the members counts as well as their names.
  EXPECT_EQ(testing::MemberNames(doc), (Members{"commodities", "name_and_security_type",
                                                "security_type", "rating", "industry"}));
  // Type and size are asserted before element 0 is read, because RapidJSON does not report a bad
  // index as an error that the test could check.
  ASSERT_TRUE(doc["industry"].IsArray() && doc["industry"].Size() == 1);
  const auto& group = doc["industry"][0];
  EXPECT_EQ(testing::MemberNames(group),
            (Members{"group", "sub_group", "id", "percentage", "amount", "breakdowns"}));
  const auto& breakdown = group["breakdowns"][0];
  EXPECT_EQ(testing::MemberNames(breakdown),
            (Members{"parent_commodity_id", "commodity_name", "security_name", "security_rating",
                     "security_industry", "percentage", "security_id", "security_type", "amount"}));
  // The amount belongs to the holding stored above with 7.5, reached through its industry group.
  EXPECT_DOUBLE_EQ(breakdown["amount"].GetDouble(), 750);
}

}  // namespace
}  // namespace movra::reports::portfolio_allocation
