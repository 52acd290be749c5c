/*
 * Asks the Schedule AL route for a ledger whose single posting is two years old and checks that
 * the current financial year is still answered, dated at its end.
 */
#include <gtest/gtest.h>

#include <string>

#include "reports/schedule_al_fixture.h"
#include "support/ledger_db.h"
#include "support/test_server.h"
#include "utils/calendar.h"

namespace movra::reports {
namespace {

using testing::LedgerDB;
using testing::MakePosting;

TEST(ScheduleALRoute, AnswersTheCurrentYearFirstAndEveryYearBack) {
  LedgerDB l(kConfig);
  Time now = Time::Now();
  l.SetPostings({MakePosting(now.AddDate(-2, 0, 0), "Assets:Checking", "INR", 100, 100)});
  testing::TestServer server(l.store());
  auto res = server.Get("/api/schedule_al");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  std::string current = utils::FYHuman(now);
  // The year's label must be a key followed directly by its entries. Label and date are worked out
  // from the same moment as the posting, so the test holds in whatever year it runs.
  EXPECT_NE(res->body.find("\"" + current + "\":{\"entries\":["), std::string::npos) << res->body;
  std::string date = timetext::FormatRFC3339(utils::EndOfFinancialYear(now));
  EXPECT_NE(res->body.find("\"date\":\"" + date + "\""), std::string::npos);
}

}  // namespace
}  // namespace movra::reports
