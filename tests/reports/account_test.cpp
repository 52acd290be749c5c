/*
 * Tests the account register when it is asked for alone. Each case builds one request, runs it
 * through both GetAccount and GetRegister, and compares the serialized registers, so one string
 * comparison covers the rows and their balances. A further test checks that names which don't
 * match an account exactly are reported as not existing.
 */
#include "reports/account.h"

#include <gtest/gtest.h>

#include <string>

#include "json/json.h"
#include "query/language.h"
#include "reports/report_fixture.h"
#include "support/ledger.h"

namespace movra::reports::account {
namespace {

std::string registerText(const Page& page) {
  std::string out;
  // EXPECT rather than ASSERT, because GoogleTest's fatal assertions return without a value and so
  // can't be used in a function that returns a string.
  EXPECT_TRUE(json::Serialize(out, [&](json::Writer& w) { return WriteRegisterJSON(w, page); }));
  return out;
}

// The register asked alone is the whole page's register, window by window:
// the same rows with the same running balances, count and totals.
TEST(AccountRegister, EqualsTheWholePagesWindow) {
  testing::Ledger ledger;
  testing::Store(ledger, testing::GenerateJournal());
  const auto& snapshot = ledger.snapshot();
  Time now = Time::Now();
  struct Case {
    std::string name, q;
    std::optional<Time> from, to;
    size_t offset, limit;
    bool rows;  // whether the window holds any
  };
  const Case cases[] = {
      {"Assets:Checking", "", {}, {}, 0, 200, true},
      {"Assets:Checking", "", {}, {}, 200, 200, true},
      {"Assets:Checking", "", {}, {}, 1'000'000, 200, false},
      {"Assets:Checking", "payee:Salary", testing::DaysAgo(700), testing::DaysAgo(100), 3, 5, true},
      {"Assets:Equity", "amt:>0", {}, {}, 10, 20, true},
      {"Assets:Equity:FUNDA", "", testing::DaysAgo(400), {}, 0, 1000, true},
      {"Liabilities:Homeloan", "", {}, testing::DaysAgo(30), 5, 200, true},
      {"Liabilities", "", {}, {}, 0, 0, false},
  };
  for (const Case& c : cases) {
    auto parsed = query::Parse(c.q, {});
    ASSERT_FALSE(parsed.error) << c.q;
    Request request{c.name, parsed.expression, c.from, c.to, {c.offset, c.limit}};
    Page whole = GetAccount(snapshot, request, now);
    Page part = GetRegister(snapshot, request, now);
    std::string label = c.name + " q=" + c.q + " offset=" + std::to_string(c.offset);
    ASSERT_TRUE(whole.Exists && part.Exists) << label;
    EXPECT_EQ(registerText(part), registerText(whole)) << label;
    EXPECT_EQ(part.RegisterCount, whole.RegisterCount) << label;
    // Without this check, a case whose window was empty by mistake would pass by comparing two
    // empty registers. The offset of 1'000'000 and the limit of 0 are the two meant to be empty.
    EXPECT_EQ(!part.Register.empty(), c.rows) << label << ": " << part.RegisterCount;
    // Nothing but the register is computed.
    EXPECT_TRUE(part.BalanceTimeline.empty() && part.SubAccounts.empty()) << label;
    EXPECT_FALSE(part.Investment || part.Loan) << label;
  }
}

TEST(AccountRegister, AnAccountNotInTheJournalDoesNotExist) {
  testing::Ledger ledger;
  testing::Store(ledger, testing::GenerateJournal(60));
  // The first name is a prefix of Assets:Checking that stops inside a segment and the second
  // differs only in case, so the lookup has to be exact.
  for (const char* name : {"Assets:Check", "assets:checking", "Nowhere"}) {
    Page page = GetRegister(ledger.snapshot(), {name, {}, {}, {}, {0, 200}}, Time::Now());
    EXPECT_FALSE(page.Exists) << name;
    EXPECT_EQ(page.RegisterCount, 0u) << name;
  }
}

}  // namespace
}  // namespace movra::reports::account
