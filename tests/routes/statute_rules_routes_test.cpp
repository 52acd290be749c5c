// The sales worked out by hand, each in an account of its own, through the
// capital-gains route.
#include <gtest/gtest.h>

#include "model/cii/cii.h"
#include "support/ledger_db.h"
#include "support/test_server.h"
#include "tax/statute_cases.h"
#include "utils/calendar.h"

namespace movra::tax {
namespace {

using namespace statute_cases;

// Runs the shared table of worked sales through the route, so the rules are checked as they come
// out in the answer as well.
TEST(StatuteRoute, EachSaleOfTheWorkedTableTakesItsRule) {
  testing::LedgerDB l{kConfig};
  StorePrices(l);
  model::cii::Migrate(l.db());
  model::cii::UpsertAll(l.db(), Indices());
  l.SetPostings(Journal());
  // Prices, indices and postings are in place by now; dropping the caches makes the server start
  // from them.
  l.ResetCaches();
  testing::TestServer server(l.store());
  auto answer = server.GetJSON("/api/capital_gains");
  for (size_t i = 0; i < Sales().size(); ++i) {
    const Sale& c = Sales()[i];
    SCOPED_TRACE(c.what);
    // The account is named after the sale's place in the table and must match the names used by
    // the journal. With one sale to an account, the first pair of the year is the one sought.
    std::string account = "Assets:Case" + std::to_string(i), fy = utils::FY(c.sold);
    const auto& pair =
        answer["capital_gains"][account.c_str()]["fy"][fy.c_str()]["posting_pairs"][0];
    EXPECT_EQ(std::string(pair["rule"].GetString()), c.rule);
    // Taxes and indexed costs involve fractions, so a tiny rounding difference is allowed.
    EXPECT_NEAR(pair["taxable_gain"].GetDouble(), c.taxable, 1e-9);
    EXPECT_NEAR(pair["short_term_tax"].GetDouble(), c.shortTax, 1e-9);
    EXPECT_NEAR(pair["long_term_tax"].GetDouble(), c.longTax, 1e-9);
  }
}

}  // namespace
}  // namespace movra::tax
