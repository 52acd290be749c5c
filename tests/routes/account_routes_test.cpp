// The account route's register-only form over HTTP.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>

#include "reports/report_fixture.h"
#include "support/ledger_db.h"
#include "support/test_server.h"

namespace movra::reports {
namespace {

using testing::LedgerDB;
using testing::MemberNames;
using testing::TestServer;

// The server is built from the ledger's store, so SetUp fills the ledger first. Members are
// destroyed in reverse order, which takes the server down before the ledger it reads.
class AccountRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::Store(l, testing::GenerateJournal());
    server = std::make_unique<TestServer>(l.store());
  }
  LedgerDB l;
  std::unique_ptr<TestServer> server;
};

TEST_F(AccountRoutes, TheRegisterFormAnswersTheWholePagesRegister) {
  // A later page, a filtered one (%3E is the sign >) and an offset far past the end, where the
  // register has to keep its form as well.
  const char* asked[] = {
      "name=Assets:Checking&offset=200&limit=200",
      "name=Assets:Equity&q=amt:%3E0&from=2020-04-01&offset=0&limit=50",
      "name=Liabilities:Homeloan&offset=100000&limit=200",
  };
  for (const char* params : asked) {
    auto whole = server->Get(std::string("/api/account?") + params);
    auto part = server->Get(std::string("/api/account?") + params + "&part=register");
    ASSERT_TRUE(whole && part) << params;
    ASSERT_EQ(part->status, 200) << params << ": " << part->body;
    rapidjson::Document doc;
    doc.Parse(part->body.c_str());
    ASSERT_TRUE(doc.IsObject()) << part->body;
    EXPECT_EQ(MemberNames(doc), (std::vector<std::string>{"account", "exists", "register"}))
        << params;
    // Its register is the whole page's, byte for byte.
    size_t at = part->body.find("\"register\":");
    ASSERT_NE(at, std::string::npos) << part->body;
    // The register is the last member, so the text from its key up to the answer's closing brace
    // is cut out. Adding the next key of the whole page below makes sure that the match ends where
    // the register ends.
    std::string ownRegister = part->body.substr(at, part->body.size() - 1 - at);
    EXPECT_NE(whole->body.find(ownRegister + ",\"sub_accounts\":"), std::string::npos) << params;
    // And so are the account and its existence, before it.
    EXPECT_EQ(part->body.substr(0, at), whole->body.substr(0, whole->body.find("\"kind\":")));
    EXPECT_TRUE(doc["exists"].GetBool()) << params;
  }
}

TEST_F(AccountRoutes, APartOtherThanTheRegisterIs400) {
  // The value is compared exactly: another case or a trailing space (%20) is refused too.
  for (const char* part : {"Register", "whole", "register%20", "timeline"}) {
    auto res = server->Get(std::string("/api/account?name=Assets:Checking&part=") + part);
    ASSERT_TRUE(res) << part;
    EXPECT_EQ(res->status, 400) << part;
    EXPECT_EQ(res->body, R"({"error":"The parameter \"part\" can only be \"register\"."})");
  }
  // The form's other parameters are read as the whole page's are.
  auto bad = server->Get("/api/account?name=Assets:Checking&part=register&q=amt:%3Ex");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
  // An unknown account gives 404 but still a body that says so.
  auto missing = server->Get("/api/account?name=Assets:Nowhere&part=register");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_NE(missing->body.find("\"exists\":false"), std::string::npos) << missing->body;
}

}  // namespace
}  // namespace movra::reports
