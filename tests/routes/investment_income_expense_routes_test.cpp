// The investment, income and expense routes over HTTP.
#include <gtest/gtest.h>
#include <httplib.h>
#include <rapidjson/document.h>

#include "http/reply.h"
#include "reports/expense.h"
#include "reports/income.h"
#include "reports/investment.h"
#include "reports/journal_legs.h"
#include "support/ledger_db.h"
#include "support/test_server.h"

namespace movra::reports {
namespace {

using testing::Journal;
using testing::LedgerDB;
using testing::MemberNames;

// Starts each test with a ledger and a server of its own. The helper reduces an answer to its
// member names, so the tests here check the shape of the answers and not their figures.
class InvestmentIncomeExpenseRoutes : public ::testing::Test {
 protected:
  // The member names of the route's answer, which must be a 200 JSON object.
  std::vector<std::string> members(const char* path) {
    auto res = server.Get(path);
    // The helper returns a value, so it cannot use the fatal ASSERT macros. A failure comes back
    // as a one-element list that matches none of the expected ones, and the comparison then prints
    // it.
    if (!res) return {"no answer"};
    EXPECT_EQ(res->status, 200) << path;
    EXPECT_EQ(res->get_header_value("Content-Type"), http::kJSONContentType) << path;
    rapidjson::Document doc;
    doc.Parse(res->body.c_str());
    if (doc.HasParseError() || !doc.IsObject()) return {"not an object"};
    return MemberNames(doc);
  }

  LedgerDB ledger;
  // Built from the ledger's store, so it must stay declared after the ledger: members are
  // initialised in this order and destroyed in reverse.
  testing::TestServer server{ledger.store()};
};

TEST_F(InvestmentIncomeExpenseRoutes, AnswerTheirMembersWithAndWithoutPostings) {
  // The empty pass comes first because the postings stay in the ledger once set. Both passes
  // expect the same names, so an empty journal must not drop a member.
  for (bool empty : {true, false}) {
    if (!empty)
      ledger.SetPostings(
          Journal()
              .Add(Time::Date(2022, 6, 1),
                   {{"Assets:Checking", 900}, {"Expenses:Tax", 100}, {"Income:Salary", -1000}})
              .Add(Time::Date(2022, 6, 2),
                   {{"Assets:Equity:NIFTY", 400}, {"Assets:Checking", -400}})
              .postings());
    EXPECT_EQ(members("/api/investment"), (std::vector<std::string>{"assets", "yearly_cards"}));
    EXPECT_EQ(members("/api/income"),
              (std::vector<std::string>{"income_timeline", "tax_timeline", "yearly_cards"}));
    EXPECT_EQ(members("/api/expense"),
              (std::vector<std::string>{"expenses", "month_wise", "year_wise", "graph"}));
    EXPECT_EQ(members("/api/expense/compact"),
              (std::vector<std::string>{"expenses", "months", "years", "graph"}));
  }
}

}  // namespace
}  // namespace movra::reports
