/*
 * Checks two ways of picking postings by account: a prefix test with the case rules of SQL LIKE,
 * and glob filtering that must return the same postings in the same order as the plain filter.
 */
#include "service/postings.h"

#include <gtest/gtest.h>

#include "accounting/accounting.h"
#include "log/log.h"
#include "support/ledger.h"
#include "utils/error.h"

namespace movra::service {
namespace {

using testing::MakePosting;

Time march(int day) { return Time::Date(2023, 3, day); }

// Letter case is ignored for ASCII letters only, so É and é differ. The prefix includes its colon
// and must stand at the start, which rules out both Assets and AssetsX:Y.
TEST(PostingSnapshot, AccountLikePrefixFollowsLike) {
  struct Case {
    const char* account;
    const char* prefix;
    bool match;
  } cases[] = {
      {"Assets:Checking", "Assets:", true}, {"assets:checking", "Assets:", true},
      {"ASSETS:X", "Assets:", true},        {"Assets", "Assets:", false},
      {"AssetsX:Y", "Assets:", false},      {"Liabilities:Assets:X", "Assets:", false},
      {"Éxpenses:X", "éxpenses:", false},   {"Éxpenses:X", "Éxpenses:", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AccountLikePrefix(c.account, c.prefix), c.match) << c.account << " ~ " << c.prefix;
}

TEST(PostingSnapshot, FilterByGlobPerAccountSelectsAsFilterByGlob) {
  // One account appears twice, so a decision made per account has to hold for both its postings.
  // No two rows share both account and amount, so those two fields identify a row.
  std::vector<Posting> postings = {
      MakePosting(march(1), "Assets:Equity:NIFTY", "NIFTY", 1, 1),
      MakePosting(march(1), "Assets:Checking", "INR", 1, 1),
      MakePosting(march(2), "Assets:Equity:NIFTY", "NIFTY", 2, 2),
      MakePosting(march(2), "Assets:Debt:FD", "INR", 3, 3),
      MakePosting(march(3), "Expenses:Food", "INR", 4, 4),
  };
  for (const auto& patterns : std::vector<std::vector<std::string>>{
           {}, {"Assets:*"}, {"Assets:Equity:*", "Assets:Debt:*"}, {"Expenses:Food", "*:FD"}}) {
    auto want = accounting::FilterByGlob(postings, patterns);
    auto got = accounting::FilterByGlobPerAccount(postings, patterns);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got[i].Account, want[i].Account);
      EXPECT_EQ(got[i].Amount, want[i].Amount);
    }
  }
  // A malformed pattern is fatal once an account reaches it, and only then.
  EXPECT_THROW(accounting::FilterByGlobPerAccount(postings, {"Assets:Equity:*", "Assets:["}),
               movra::Error);
  // The only account here already matches the first pattern, so the malformed one is not reached.
  EXPECT_NO_THROW(
      accounting::FilterByGlobPerAccount({postings[0]}, {"Assets:Equity:*", "Assets:["}));
}

}  // namespace
}  // namespace movra::service
