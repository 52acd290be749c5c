/*
 * Compares the Schedule AL report with a slow reference that values each year separately. One
 * generated journal of about six years feeds both: the report reads the snapshot, while the
 * reference queries the store and calls ComputeScheduleAL year by year. Labels, end dates and
 * amounts must agree.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "query/query.h"
#include "reports/schedule_al.h"
#include "reports/schedule_al_fixture.h"
#include "support/ledger_db.h"
#include "utils/calendar.h"

namespace movra::reports {
namespace {

using testing::LedgerDB;
using testing::MakePosting;

// The report as defined: each year's postings filtered afresh and valued by
// ComputeScheduleAL.
ScheduleALs straightforward(store::Store& store, const Time& now) {
  std::vector<Posting> kept = query::Query::Init(store.db()).Like("Assets:%").All();
  ScheduleALs out;
  // Starting a year ahead makes the first cutoff the end of the current financial year. With years
  // that begin in April, 10 February 2023 gives 1 April 2023, so postings later than now but
  // before that date still count.
  for (Time b = now.AddDate(1, 0, 0);;) {
    b = utils::BeginningOfFinancialYear(b);
    std::erase_if(kept, [&](const Posting& p) { return !(p.Date < b); });
    if (kept.empty()) break;
    Time yearEnd = b.AddDate(0, 0, -1);
    out.ByYear[utils::FYHuman(yearEnd)] = {ComputeScheduleAL(store.config(), kept), yearEnd};
    // From the last day of the year just done, the next pass finds that year's start. Cutoffs only
    // move back, so postings erased from kept are not needed again.
    b = yearEnd;
  }
  return out;
}

class ScheduleALReport : public ::testing::Test {
 protected:
  LedgerDB l{kConfig};
};

TEST_F(ScheduleALReport, EqualsTheYearByYearDefinitionOnAGeneratedJournal) {
  std::mt19937 rng(11);
  auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<>(lo, hi)(rng);
  };
  const char* funds[] = {"Assets:Equity:A", "Assets:Equity:B", "Assets:Debt:C", "Assets:Gold"};
  std::vector<Posting> postings;
  std::vector<double> units(4);
  for (int d = 0; d < 6 * 365; d += 1 + int(rng() % 3)) {
    Time date = day(2017, 3, 20).AddDate(0, 0, d);
    int f = int(rng() % 4);
    // A sale needs more than one unit held and takes at most 70% of them, so holdings never go
    // negative and the lower bound of 0.1 stays under the upper one.
    double q = rng() % 4 == 0 && units[f] > 1 ? -uniform(0.1, units[f] * 0.7) : uniform(1, 30);
    units[f] += q;
    double unit = uniform(10, 90);
    postings.push_back(MakePosting(date, funds[f], "F" + std::to_string(f), q, q * unit));
    postings.push_back(MakePosting(date, "Assets:Checking", "INR", -q * unit, -q * unit));
    if (rng() % 5 == 0) postings.push_back(MakePosting(date, "Assets:Bank:FD", "INR", 300, 300));
    if (rng() % 9 == 0)
      postings.push_back(MakePosting(date, "Assets:Checking", "INR", 40000, 40000));
  }
  l.SetPostings(postings);
  const Time now = day(2023, 2, 10);
  ScheduleALs fast = GetScheduleAL(l.snapshot(), now);
  ScheduleALs reference = straightforward(l.store(), now);
  ASSERT_EQ(fast.ByYear.size(), 7u);
  ASSERT_EQ(fast.ByYear.size(), reference.ByYear.size());
  for (const auto& [label, year] : reference.ByYear) {
    SCOPED_TRACE(label);
    ASSERT_TRUE(fast.ByYear.count(label));
    EXPECT_EQ(fast.ByYear.at(label).Date, year.Date);
    EXPECT_EQ(amounts(fast.ByYear.at(label)), amounts(year));
  }
}

}  // namespace
}  // namespace movra::reports
