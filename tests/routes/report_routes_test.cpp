// The report routes over HTTP: each answers 200 JSON with its members.
#include <gtest/gtest.h>

#include "reports/assets/balance.h"
#include "reports/gain.h"
#include "reports/liabilities/balance.h"
#include "reports/liabilities/interest.h"
#include "reports/liabilities/repayment.h"
#include "reports/overview.h"
#include "reports/report_fixture.h"
#include "support/ledger_db.h"
#include "support/test_server.h"

namespace movra::reports {
namespace {

using testing::LedgerDB;
using testing::MemberNames;
using testing::TestServer;

using Members = std::vector<std::string>;

// Fixes what the routes answer when there is nothing to report. The forms differ by route: the
// timelines are null, the two balance breakdowns are empty objects and the repayments are an empty
// array. A client has to handle these three forms, so a change from one to another breaks it even
// though all of them mean "nothing".
TEST(ReportRoutes, EmptyJournal) {
  LedgerDB l;
  TestServer server(l.store());
  auto overview = server.GetJSON("/api/overview");
  EXPECT_EQ(MemberNames(overview), (Members{"overview_timeline", "xirr", "rate_status"}));
  EXPECT_TRUE(overview["overview_timeline"].IsNull());
  auto balance = server.GetJSON("/api/assets/balance");
  EXPECT_EQ(MemberNames(balance), Members{"asset_breakdowns"});
  // The type is tested before ObjectEmpty, which RapidJSON allows on an object only; the && keeps
  // a null from reaching it.
  EXPECT_TRUE(balance["asset_breakdowns"].IsObject() && balance["asset_breakdowns"].ObjectEmpty());
  auto gain = server.GetJSON("/api/gain");
  EXPECT_EQ(MemberNames(gain), Members{"gain_timeline_breakdown"});
  EXPECT_TRUE(gain["gain_timeline_breakdown"].IsNull());
  auto liabilities = server.GetJSON("/api/liabilities/balance");
  EXPECT_EQ(MemberNames(liabilities), Members{"liability_breakdowns"});
  EXPECT_TRUE(liabilities["liability_breakdowns"].IsObject() &&
              liabilities["liability_breakdowns"].ObjectEmpty());
  auto interest = server.GetJSON("/api/liabilities/interest");
  EXPECT_EQ(MemberNames(interest), Members{"interest_timeline_breakdown"});
  EXPECT_TRUE(interest["interest_timeline_breakdown"].IsNull());
  auto repayment = server.GetJSON("/api/liabilities/repayment");
  EXPECT_EQ(MemberNames(repayment), Members{"repayments"});
  // An empty array here, where the timelines above are null.
  EXPECT_TRUE(repayment["repayments"].IsArray() && repayment["repayments"].Empty());
}

// Checks the members at each level of the answers against a journal with enough in it to fill
// them. Apart from the order of the groups and the length of a date, it looks at names and types,
// not at figures.
TEST(ReportRoutes, GeneratedJournal) {
  LedgerDB l;
  testing::Store(l, testing::GenerateJournal());
  TestServer server(l.store());

  auto overview = server.GetJSON("/api/overview");
  // A null timeline must stop the test here, since the next line reads its first element.
  ASSERT_TRUE(overview["overview_timeline"].IsArray());
  EXPECT_EQ(MemberNames(overview["overview_timeline"][0]),
            (Members{"date", "investment_amount", "withdrawal_amount", "gain_amount"}));
  EXPECT_TRUE(overview["xirr"].IsNumber());

  auto balance = server.GetJSON("/api/assets/balance");
  const auto& breakdowns = balance["asset_breakdowns"];
  ASSERT_TRUE(breakdowns.IsObject());
  Members groups = MemberNames(breakdowns);
  // The breakdowns are a JSON object, but their order is part of the answer. In sorted order a
  // parent comes before its children, so "Assets" stands ahead of names such as "Assets:Equity".
  EXPECT_TRUE(std::is_sorted(groups.begin(), groups.end()));
  EXPECT_EQ(groups.front(), "Assets");
  EXPECT_EQ(MemberNames(breakdowns["Assets"]),
            (Members{"group", "investment_amount", "withdrawal_amount", "market_amount",
                     "balance_units", "latest_price", "xirr", "rate_status"}));

  auto gain = server.GetJSON("/api/gain");
  ASSERT_TRUE(gain["gain_timeline_breakdown"].IsArray());
  // A reference into the gain document, which therefore has to stay in scope while it is used.
  const auto& first = gain["gain_timeline_breakdown"][0];
  EXPECT_EQ(MemberNames(first), (Members{"account", "overview_timeline", "xirr", "rate_status"}));
  EXPECT_EQ(MemberNames(first["overview_timeline"][0]),
            (Members{"date", "investment_amount", "withdrawal_amount", "gain_amount"}));

  auto liabilities = server.GetJSON("/api/liabilities/balance");
  // The parent "Liabilities" has an entry of its own beside the three accounts below it, and the
  // whole list is expected in sorted order.
  EXPECT_EQ(
      MemberNames(liabilities["liability_breakdowns"]),
      (Members{"Liabilities", "Liabilities:CarLoan", "Liabilities:Forex", "Liabilities:Homeloan"}));
  EXPECT_EQ(MemberNames(liabilities["liability_breakdowns"]["Liabilities"]),
            (Members{"group", "drawn_amount", "repaid_amount", "interest_amount", "balance_amount",
                     "apr", "rate_status"}));

  auto interest = server.GetJSON("/api/liabilities/interest");
  ASSERT_TRUE(interest["interest_timeline_breakdown"].IsArray());
  const auto& loan = interest["interest_timeline_breakdown"][0];
  // A loan carries its rate as "apr", where the gain route's accounts carry "xirr"; "rate_status"
  // is common to both.
  EXPECT_EQ(MemberNames(loan), (Members{"account", "overview_timeline", "apr", "rate_status"}));
  EXPECT_EQ(MemberNames(loan["overview_timeline"][0]),
            (Members{"date", "drawn_amount", "repaid_amount", "interest_amount"}));
  // A date such as 2022-06-01T00:00:00Z has 10 + 1 + 8 + 1 = 20 characters. Fractions of a second
  // or a numeric offset would make it longer.
  EXPECT_EQ(std::string(loan["overview_timeline"][0]["date"].GetString()).size(), 20u);

  auto repayment = server.GetJSON("/api/liabilities/repayment");
  ASSERT_TRUE(repayment["repayments"].IsArray());
  // A repayment is answered as a whole posting, so these names are those of a posting's members.
  EXPECT_EQ(MemberNames(repayment["repayments"][0]),
            (Members{"id", "transaction_id", "date", "payee", "account", "commodity", "quantity",
                     "amount", "market_amount"}));
}

}  // namespace
}  // namespace movra::reports
