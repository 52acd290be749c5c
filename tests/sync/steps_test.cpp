/*
 * Checks which sync steps are chosen, and in which order, for the update command's flags and for a
 * request's three switches. The two differ when nothing is set: no flags select every step, no
 * switches select none.
 */
#include <gtest/gtest.h>

#include <vector>

#include "sync/sync.h"

namespace movra::sync {
namespace {

using S = Step;

TEST(SyncSteps, UpdateFlagsSelectStepsInSyncOrder) {
  struct Case {
    UpdateFlags flags;
    std::vector<S> steps;
  };
  // The commodity flag does not bring in the index step; among these cases only the empty set of
  // flags does.
  const Case cases[] = {
      {{}, {S::Journal, S::Commodities, S::Portfolios, S::CII}},
      {{.journal = true}, {S::Journal}},
      {{.portfolio = true}, {S::Portfolios}},
      {{.journal = true, .commodity = true}, {S::Journal, S::Commodities}},
      {{.journal = true, .commodity = true, .portfolio = true},
       {S::Journal, S::Commodities, S::Portfolios}},
  };
  for (const Case& c : cases) EXPECT_EQ(UpdateSteps(c.flags), c.steps);
}

TEST(SyncSteps, RequestPricesIncludeTheIndex) {
  EXPECT_TRUE(RequestSteps(false, false, false).empty());
  // The index follows the prices here and so comes before the portfolios, unlike in a full update.
  EXPECT_EQ(RequestSteps(true, true, true),
            (std::vector<S>{S::Journal, S::Commodities, S::CII, S::Portfolios}));
  EXPECT_EQ(RequestSteps(false, true, false), (std::vector<S>{S::Commodities, S::CII}));
  EXPECT_EQ(RequestSteps(false, false, true), (std::vector<S>{S::Portfolios}));
}

}  // namespace
}  // namespace movra::sync
