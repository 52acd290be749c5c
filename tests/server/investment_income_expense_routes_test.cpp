// The investment, income and expense routes over HTTP.
#include <gtest/gtest.h>
#include <httplib.h>
#include <rapidjson/document.h>

#include <future>
#include <thread>

#include "journal_legs.h"
#include "server/api.h"
#include "server/expense.h"
#include "server/income.h"
#include "server/investment.h"
#include "server/server.h"
#include "support/ledger_db.h"

namespace movra::server {
namespace {

using testing::Journal;
using testing::LedgerDB;
using testing::MemberNames;

// Each test gets its own ledger and a server with just these three route groups, listening on a
// thread of its own.
class InvestmentIncomeExpenseRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterInvestmentRoutes(srv, ledger.shared());
    RegisterIncomeRoutes(srv, ledger.shared());
    RegisterExpenseRoutes(srv, ledger.shared());
    std::promise<int> bound;
    auto port = bound.get_future();
    // Port 0 asks the system for a free port. Serve reports the chosen one through the callback,
    // and port.get() on the next line blocks until it has arrived.
    thread = std::thread([&] { Serve(srv, "127.0.0.1", 0, [&](int p) { bound.set_value(p); }); });
    client = std::make_unique<httplib::Client>("127.0.0.1", port.get());
    while (!srv.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void TearDown() override {
    // The thread stays inside Serve until the server is stopped, so joining first would wait
    // forever.
    srv.stop();
    thread.join();
  }
  // The member names of the route's answer, which must be a 200 JSON object.
  std::vector<std::string> members(const char* path) {
    auto res = client->Get(path);
    // A failed request has no response to read. The placeholder makes the caller's comparison fail
    // with a readable reason instead of dereferencing an empty result.
    if (!res) return {"no answer"};
    EXPECT_EQ(res->status, 200) << path;
    EXPECT_EQ(res->get_header_value("Content-Type"), kJSONContentType) << path;
    rapidjson::Document doc;
    doc.Parse(res->body.c_str());
    if (doc.HasParseError() || !doc.IsObject()) return {"not an object"};
    return MemberNames(doc);
  }

  // Declared before the server, so it is destroyed after it; the registered routes were given this
  // ledger.
  LedgerDB ledger;
  httplib::Server srv;
  std::thread thread;
  std::unique_ptr<httplib::Client> client;
};

TEST_F(InvestmentIncomeExpenseRoutes, AnswerTheirMembersWithAndWithoutPostings) {
  // The empty round has to come first, because the postings set in the second round are not
  // removed again.
  for (bool empty : {true, false}) {
    if (!empty)
      ledger.SetPostings(
          Journal()
              .Add(Time::Date(2022, 6, 1),
                   {{"Assets:Checking", 900}, {"Expenses:Tax", 100}, {"Income:Salary", -1000}})
              .Add(Time::Date(2022, 6, 2),
                   {{"Assets:Equity:NIFTY", 400}, {"Assets:Checking", -400}})
              .postings());
    // The vectors are compared in order, so the members' sequence in the JSON is checked as well
    // as their names.
    EXPECT_EQ(members("/api/investment"), (std::vector<std::string>{"assets", "yearly_cards"}));
    EXPECT_EQ(members("/api/income"),
              (std::vector<std::string>{"income_timeline", "tax_timeline", "yearly_cards"}));
    EXPECT_EQ(members("/api/expense"),
              (std::vector<std::string>{"expenses", "month_wise", "year_wise", "graph"}));
  }
}

}  // namespace
}  // namespace movra::server
