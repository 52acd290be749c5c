/*
 * Checks over HTTP what the routes that carry a rate of return answer, both when the rate can be
 * solved and when it cannot. Each test fills a ledger with postings dated relative to today,
 * starts a server on its store and reads the JSON. One test runs a table of small journals through
 * the overview, balance, gain and returns routes and expects the same status from all of them,
 * then does the same for a loan. The other covers the returns routes themselves: their members,
 * the figures without the timeline, the tags for cached answers and a missing parameter.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <vector>

#include "reports/report_fixture.h"
#include "support/ledger_db.h"
#include "support/test_server.h"

namespace movra::reports::returns {
namespace {

using testing::DaysAgo;
using testing::LedgerDB;
using testing::MakePosting;
using testing::MakePrice;
using testing::Today;

// The code 999 has to agree with the code under which the benchmark prices are stored in the test
// below.
const char* kWithBenchmark =
    "default_currency: INR\nbenchmark:\n  name: INDEX\n  type: mutualfund\n  code: \"999\"\n";

// What the solver cannot answer is said on every route that carries a rate:
// the described routes keep their 0 and say why, the returns routes answer
// null with the reason.
TEST(Returns, UnsolvedRatesSayWhy) {
  // The status is the text expected in "rate_status", and for an unsolved rate also the reason
  // given for the missing values.
  struct Case {
    const char* name;
    std::vector<Posting> postings;
    std::vector<Price> prices;
    const char* status;
  };
  // In the first case 1000 grows to 10 × 110 = 1100 over 400 days, about 9.1 % a year. In the
  // third, 1000 shrinks to 10 × 0.0001 = 0.001, a millionth of the cost. In the fourth, cost and
  // value fall on the same day, so no time passes over which a yearly rate could explain the gain.
  const Case cases[] = {
      {"a year's growth",
       {MakePosting(DaysAgo(400), "Assets:Equity:X", "X", 10, 1000)},
       {MakePrice(DaysAgo(400), "X", 100), MakePrice(DaysAgo(1), "X", 110)},
       "found"},
      {"only interest received: every flow of one sign",
       {MakePosting(DaysAgo(30), "Income:Interest:Bank", "INR", -50, -50, "Interest"),
        MakePosting(DaysAgo(30), "Assets:Equity:X", "INR", 50, 50, "Interest")},
       {},
       "one_sign"},
      {"a 99.9999 % loss: the rate lies below the range",
       {MakePosting(DaysAgo(400), "Assets:Equity:X", "X", 10, 1000)},
       {MakePrice(DaysAgo(400), "X", 100), MakePrice(DaysAgo(1), "X", 0.0001)},
       "no_root"},
      {"10 % in one day",
       {MakePosting(Today(), "Assets:Equity:X", "X", 10, 1000)},
       {MakePrice(Today(), "X", 110)},
       "no_root"},
      {"bonus units without cost or price: no flows",
       {MakePosting(DaysAgo(30), "Assets:Equity:X", "BONUS", 5, 0)},
       {},
       "no_flows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LedgerDB l(kWithBenchmark);
    l.SetPostings(c.postings);
    if (!c.prices.empty()) l.SetPrices("1", c.prices);
    // The benchmark's price is 1000 days old, so it precedes the oldest posting of the table, and
    // the solved case can answer a difference against it.
    l.SetBenchmarkPrices("999", "INDEX", {MakePrice(DaysAgo(1000), "INDEX", 10, "999")});
    testing::TestServer server(l.store());
    bool found = std::string(c.status) == "found";

    // An ASSERT inside a lambda leaves the lambda only; the test goes on with the next route.
    auto expectDescribed = [&](const rapidjson::Value& v, const char* rate) {
      ASSERT_TRUE(v.IsObject());
      EXPECT_STREQ(v["rate_status"].GetString(), c.status);
      if (!found) {
        // The 0 alone cannot be told from a true rate of zero, which is why the status is checked
        // with it.
        EXPECT_EQ(v[rate].GetDouble(), 0);
      }
    };
    expectDescribed(server.GetJSON("/api/overview"), "xirr");
    auto balance = server.GetJSON("/api/assets/balance");
    expectDescribed(balance["asset_breakdowns"]["Assets:Equity:X"], "xirr");
    expectDescribed(balance["asset_breakdowns"]["Assets"], "xirr");
    // The document is a temporary, but it lives until the end of the full expression, so the
    // reference into it stays valid during the call.
    expectDescribed(server.GetJSON("/api/gain")["gain_timeline_breakdown"][0], "xirr");

    auto expectReturns = [&](const rapidjson::Value& v) {
      ASSERT_TRUE(v.IsObject());
      EXPECT_STREQ(v["rate_status"].GetString(), c.status);
      EXPECT_EQ(v["xirr"].IsNumber(), found);
      // The ledger is given no inflation index, so the real rate is null with its own reason in
      // all the cases, even where the plain rate is found.
      EXPECT_TRUE(v["real_xirr"].IsNull());
      EXPECT_STREQ(v["reasons"]["real_xirr"].GetString(), "no_index");
      if (found) {
        // The reasons name only values that are missing, so a rate that was found must have no
        // entry.
        EXPECT_FALSE(v["reasons"].HasMember("xirr"));
        EXPECT_TRUE(v["difference"].IsNumber());
      } else {
        EXPECT_STREQ(v["reasons"]["xirr"].GetString(), c.status);
        // No difference against a rate that was not found.
        EXPECT_TRUE(v["difference"].IsNull());
        EXPECT_STREQ(v["reasons"]["difference"].GetString(), c.status);
      }
    };
    expectReturns(server.GetJSON("/api/returns/overview"));
    expectReturns(server.GetJSON("/api/returns/gain")["accounts"][0]);
    expectReturns(server.GetJSON("/api/returns/group?account=Assets:Equity:X")["group"]);
  }

  // A loan's APR the same way: drawn and repaid on one day has no rate.
  for (bool sameDay : {false, true}) {
    // In the first pass 1000 is drawn 400 days ago and 1100 goes back 35 days ago, which is 10 %
    // over 365 days. In the second the same 1000 goes out and back on one day without interest;
    // the flows cancel at whatever rate is tried, so none can be singled out.
    LedgerDB l;
    Time repaid = sameDay ? DaysAgo(400) : DaysAgo(35);
    l.SetPostings({MakePosting(DaysAgo(400), "Liabilities:Loan", "INR", -1000, -1000),
                   MakePosting(repaid, "Liabilities:Loan", "INR", 1000, 1000),
                   MakePosting(repaid, "Expenses:Interest:Loan", "INR", sameDay ? 0 : 100,
                               sameDay ? 0 : 100)});
    testing::TestServer server(l.store());
    const char* status = sameDay ? "no_root" : "found";
    auto balance = server.GetJSON("/api/liabilities/balance");
    EXPECT_STREQ(balance["liability_breakdowns"]["Liabilities:Loan"]["rate_status"].GetString(),
                 status);
    auto interest = server.GetJSON("/api/liabilities/interest");
    EXPECT_STREQ(interest["interest_timeline_breakdown"][0]["rate_status"].GetString(), status);
  }
}

// This ledger has no benchmark and no inflation index, so the values that depend on them are null
// and the reasons say which one is lacking.
TEST(Returns, Routes) {
  LedgerDB l;
  l.SetPostings({MakePosting(DaysAgo(40), "Assets:Equity:X", "INR", 100, 100),
                 MakePosting(DaysAgo(40), "Assets:Checking", "INR", -100, -100)});
  testing::TestServer server(l.store());
  auto overview = server.GetJSON("/api/returns/overview");
  EXPECT_TRUE(overview["benchmark"].IsNull());
  EXPECT_TRUE(overview["benchmark_xirr"].IsNull());
  EXPECT_TRUE(overview["difference"].IsNull());
  EXPECT_TRUE(overview["real_xirr"].IsNull());
  EXPECT_TRUE(overview["cost_inflation_index"].IsNull());
  EXPECT_STREQ(overview["reasons"]["benchmark_xirr"].GetString(), "no_benchmark");
  EXPECT_EQ(testing::MemberNames(overview["timeline"][0]),
            (std::vector<std::string>{"date", "net_investment", "value"}));

  // The first page's figures: the same members but the days of the series.
  auto figures = server.GetJSON("/api/returns/overview/figures");
  auto names = testing::MemberNames(overview);
  // The timeline must be the last member, because the next line replaces the last name by
  // "has_timeline" to get the list expected of the figures route.
  ASSERT_EQ(names.back(), "timeline");
  names.back() = "has_timeline";
  EXPECT_EQ(testing::MemberNames(figures), names);
  for (auto m = overview.MemberBegin(); m != overview.MemberEnd(); ++m)
    if (m->name != "timeline") {
      // Compares the values too, so the two routes cannot drift apart in their figures.
      EXPECT_TRUE(figures[m->name] == m->value) << m->name.GetString();
    }
  EXPECT_TRUE(figures["has_timeline"].GetBool());
  {
    // Without postings the timeline is null, and the flag of the figures route has to agree with
    // it.
    LedgerDB empty;
    testing::TestServer none(empty.store());
    EXPECT_TRUE(none.GetJSON("/api/returns/overview")["timeline"].IsNull());
    EXPECT_FALSE(none.GetJSON("/api/returns/overview/figures")["has_timeline"].GetBool());
  }

  auto gain = server.GetJSON("/api/returns/gain");
  // The checking account has a posting as well, but the gain route lists the equity account alone.
  ASSERT_EQ(gain["accounts"].Size(), 1u);
  EXPECT_STREQ(gain["accounts"][0]["account"].GetString(), "Assets:Equity:X");

  // The colon is sent percent-encoded here and plain in other requests; both must reach the same
  // account. "Assets:Equity" has no posting of its own and is answered from the account below it.
  auto group = server.GetJSON("/api/returns/group?account=Assets%3AEquity");
  EXPECT_EQ(testing::MemberNames(group["group"]),
            (std::vector<std::string>{"account", "xirr", "rate_status", "real_xirr",
                                      "benchmark_xirr", "benchmark_real_xirr", "difference",
                                      "reasons", "benchmark_exhausted_date", "timeline",
                                      "rolling_xirr", "financial_years"}));
  // One point a day from 40 days ago to today, both included.
  EXPECT_EQ(group["group"]["timeline"].Size(), 41u);
  // An unknown account is a valid question with a null answer, unlike a request without the
  // parameter, which gets 400 below.
  EXPECT_TRUE(server.GetJSON("/api/returns/group?account=Assets:Nothing")["group"].IsNull());
  // Each account's answer is kept with a tag of its own.
  auto tagOf = [&](const std::string& account, const std::string& held = "") {
    httplib::Headers headers;
    if (!held.empty()) headers.emplace("If-None-Match", held);
    auto res = server.client().Get("/api/returns/group?account=" + account, headers);
    return res ? std::to_string(res->status) + " " + res->get_header_value("ETag") : "";
  };
  // Drops the three digits of the status and the space, which leaves the tag.
  std::string equity = tagOf("Assets:Equity").substr(4);
  EXPECT_EQ(tagOf("Assets:Equity", equity), "304 " + equity);
  // The tag of one account must not pass for another's, or a client would keep showing the wrong
  // account's figures.
  EXPECT_EQ(tagOf("Assets:Equity:X", equity).substr(0, 4), "200 ");
  auto missing = server.Get("/api/returns/group");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 400);
}

}  // namespace
}  // namespace movra::reports::returns
