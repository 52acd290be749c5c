/*
 * Exercises glob filtering, FIFO lot matching, balances, the register, account ancestry, the JSON
 * form of points and the running balance. Most cases are small lists of postings whose results can
 * be worked out by hand. The running balance is also compared, day by day, with a slow reference
 * that values every past posting anew, over random postings and prices loaded into a test ledger.
 * Those tests run up to the present moment, so their dates are derived from the clock, while the
 * others use fixed days.
 */
#include "accounting/accounting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "log/log.h"
#include "service/price.h"
#include "support/ledger.h"
#include "utils/error.h"

namespace movra::accounting {
namespace {

using testing::Ledger;
using testing::MakePosting;
using testing::MakePrice;

Time march(int day) { return Time::Date(2023, 3, day); }

// The rows fix these rules: `*` crosses colons but not a slash, case matters, and `?` or a class
// takes a whole character, so the two-byte É counts as one. A reversed range such as `[z-a]` is
// well formed and matches nothing, whereas an empty class or a dangling `-` is malformed and gives
// nullopt, not false.
TEST(Glob, MatchTable) {
  struct Case {
    const char* pattern;
    const char* name;
    std::optional<bool> match;  // nullopt: malformed
  } cases[] = {
      {"Assets:*", "Assets:Checking", true},
      {"Assets:*", "Assets:Equity:NIFTY", true},
      {"Assets:*", "Assets", false},
      {"Expenses:Interest:*", "Expenses:Interest", false},
      {"Assets:Equity:*", "Assets:Equity:Funds:NIFTY", true},
      {"Assets:*:NIFTY", "Assets:Equity:Funds:NIFTY", true},
      {"Assets:*:NIFTY", "Assets:Equity:NIFTY:X", false},
      {"*", "Expenses:Food/Drinks", false},
      {"Expenses:*", "Expenses:Food/Drinks", false},
      {"Assets", "Assets:Checking", false},
      {"assets:*", "Assets:Checking", false},
      {"Assets:?quity", "Assets:Equity", true},
      {"Assets:?quity", "Assets:Équity", true},
      {"Assets:?", "Assets:", false},
      {"Assets:[EF]quity", "Assets:Fquity", true},
      {"Assets:[^E]quity", "Assets:Equity", false},
      {"Assets:[^E]quity", "Assets:Fquity", true},
      {"Assets:[A-F]*", "Assets:Equity", true},
      {"Assets:[a-z]*", "Assets:Equity", false},
      {"Assets:[É]quity", "Assets:Équity", true},
      {"Assets:[z-a]", "Assets:m", false},
      {"Assets:[*]", "Assets:*", true},
      {"Assets:[\\]]", "Assets:]", true},
      {"Assets:\\*", "Assets:*", true},
      {"Assets:\\*", "Assets:X", false},
      {"Assets:\\?", "Assets:X", false},
      {"Assets:*Fund", "Assets:FundFund", true},
      {"*:*:*", "A:B:C", true},
      {"*:*:*", "A:B", false},
      {"Assets:]^-", "Assets:]^-", true},
      {"Assets:[", "Assets:[", std::nullopt},
      {"Assets:[]", "Assets:X", std::nullopt},
      {"Assets:[^]", "Assets:X", std::nullopt},
      {"Assets:[a-]", "Assets:a", std::nullopt},
      {"Assets:[-a]", "Assets:a", std::nullopt},
      {"Assets:[ab", "Assets:a", std::nullopt},
      {"Assets:\\", "Assets:X", std::nullopt},
      // The whole pattern is checked, even after the name has failed.
      {"Liabilities:[", "Assets:X", std::nullopt},
      {"X*Y*[", "X", std::nullopt},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message; EXPECT rather than ASSERT lets the remaining rows run.
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
    EXPECT_EQ(MatchGlob(c.pattern, c.name), c.match);
  }
}

TEST(FilterByGlob, FirstMatchingPatternDecides) {
  std::vector<Posting> postings = {
      MakePosting(march(1), "Assets:Checking", "INR", 1, 1),
      MakePosting(march(1), "Assets:Equity:NIFTY", "NIFTY", 1, 1),
      MakePosting(march(1), "Expenses:Food", "INR", 1, 1),
      MakePosting(march(1), "Income:Salary", "INR", 1, 1),
  };
  // No patterns means nothing is kept, not everything.
  EXPECT_TRUE(FilterByGlob(postings, {}).empty());
  // The result follows the order of the postings, not of the patterns: the NIFTY posting comes
  // first although its pattern is second.
  auto kept = FilterByGlob(postings, {"Expenses:*", "Assets:Equity:*"});
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].Account, "Assets:Equity:NIFTY");
  EXPECT_EQ(kept[1].Account, "Expenses:Food");

  // A malformed pattern after a matching one is never tried for that posting...
  std::vector<Posting> assetsOnly(postings.begin(), postings.begin() + 2);
  // Both postings match `Assets:*`, so `Assets:[` is not reached.
  EXPECT_EQ(FilterByGlob(assetsOnly, {"Assets:*", "Assets:["}).size(), 2u);
  // ...but it is fatal as soon as one posting reaches it, even when a later
  // pattern would match.
  try {
    // The Expenses posting fails `Assets:*` and runs into `Assets:[` before it can get to `*`.
    FilterByGlob(postings, {"Assets:*", "Assets:[", "*"});
    FAIL() << "no fatal";
  } catch (const movra::Error& e) {
    // The message joins prefix, pattern and reason with no separator, and the comparison is exact.
    EXPECT_STREQ(e.what(),
                 "Invalid account glob used for filteringAssets:[syntax error in pattern");
  }
  EXPECT_THROW(FilterByGlob(assetsOnly, {"[]", "Assets:*"}), movra::Error);
  // Without postings no pattern is tried, so even a malformed one passes unnoticed.
  EXPECT_TRUE(FilterByGlob({}, {"["}).empty());
}

TEST(FIFO, MatchesReductionsWithTheOldestLots) {
  // The sale of 15 takes all 10 units of 1 March and 5 of 2 March. The 5 left cost 1500 / 10 = 150
  // apiece, so 750 remains; the sale's own amount of 1800 plays no part.
  auto lots = FIFO({MakePosting(march(1), "Assets:Equity:NIFTY", "NIFTY", 10, 1000),
                    MakePosting(march(2), "Assets:Equity:NIFTY", "NIFTY", 10, 1500),
                    MakePosting(march(3), "Assets:Equity:NIFTY", "NIFTY", -15, -1800)},
                   "INR");
  ASSERT_EQ(lots.size(), 1u);
  EXPECT_EQ(lots[0].Date, march(2));
  EXPECT_DOUBLE_EQ(lots[0].Quantity, 5);
  EXPECT_DOUBLE_EQ(lots[0].Amount, 750);

  // A sale before any purchase is dropped; an exact use-up removes the lot.
  lots = FIFO(
      {MakePosting(march(1), "A", "NIFTY", -5, -500), MakePosting(march(2), "A", "NIFTY", 10, 1000),
       MakePosting(march(3), "A", "NIFTY", 4, 480), MakePosting(march(4), "A", "NIFTY", -10, -1100),
       MakePosting(march(5), "A", "NIFTY", 0, 0)},
      "INR");
  // Had the early sale of 5 been carried forward, the sale of 10 would have eaten into the lot of
  // 3 March. As it is dropped, that sale uses up exactly the lot of 2 March and leaves 4 units at
  // 480. The posting of zero on 5 March adds no lot.
  ASSERT_EQ(lots.size(), 1u);
  EXPECT_EQ(lots[0].Date, march(3));
  EXPECT_DOUBLE_EQ(lots[0].Amount, 480);

  // The default currency is matched by amount and keeps the lot's quantity.
  lots = FIFO({MakePosting(march(1), "Assets:Bank", "INR", 1000, 1000),
               MakePosting(march(2), "Assets:Bank", "INR", 500, 500),
               MakePosting(march(3), "Assets:Bank", "INR", -1200, -1200)},
              "INR");
  // The withdrawal of 1200 takes the first 1000 and 200 of the second lot, leaving an amount of
  // 300, while the quantity of that lot still reads 500.
  ASSERT_EQ(lots.size(), 1u);
  EXPECT_DOUBLE_EQ(lots[0].Amount, 300);
  EXPECT_DOUBLE_EQ(lots[0].Quantity, 500);

  // A reduction beyond all lots empties the queue.
  EXPECT_TRUE(
      FIFO({MakePosting(march(1), "A", "X", 1, 10), MakePosting(march(2), "A", "X", -3, -30)},
           "INR")
          .empty());
}

TEST(Balances, CostCurrentAndRegister) {
  std::vector<Posting> postings = {
      MakePosting(march(1), "Assets:Equity:NIFTY", "NIFTY", 10, 1000),
      MakePosting(march(1), "Assets:Equity:GOLD", "GOLD", 5, 500),
      MakePosting(march(2), "Assets:Equity:NIFTY", "NIFTY", 10, 1500),
      MakePosting(march(3), "Assets:Equity:GOLD", "GOLD", -5, -600),
      MakePosting(march(3), "Assets:Equity:NIFTY", "NIFTY", -15, -1800),
  };
  // Lots are matched per commodity: the GOLD lot is used up by its own sale, and NIFTY keeps 5
  // units at 150, which makes 750.
  EXPECT_DOUBLE_EQ(CostBalance(postings, "INR"), 750);
  postings[0].MarketAmount = 12.5;
  postings[2].MarketAmount = 7;
  // Sums the market amounts as they stand, 12.5 + 7; the three postings left untouched add
  // nothing.
  EXPECT_DOUBLE_EQ(CurrentBalance(postings), 19.5);

  // Quantities run on across commodities and days: 10 - 3 + 2 = 9 on 1 March, then 9 - 4 = 5 on 2
  // March. A day gives one entry, which carries the commodity of its last posting, hence Y.
  auto reg =
      Register({MakePosting(march(1), "A", "X", 10, 0), MakePosting(march(1), "A", "X", -3, 0),
                MakePosting(march(1), "A", "Y", 2, 0), MakePosting(march(2), "A", "X", -4, 0)});
  ASSERT_EQ(reg.size(), 2u);
  EXPECT_EQ(reg[0].Date, march(1));
  EXPECT_EQ(reg[0].Commodity, "Y");
  EXPECT_DOUBLE_EQ(reg[0].Quantity, 9);
  EXPECT_EQ(reg[1].Date, march(2));
  EXPECT_DOUBLE_EQ(reg[1].Quantity, 5);
}

// A parent has to end at a colon or at the end of the account, so `Assets:EquityFund` is not below
// `Assets:Equity`. The relation runs one way and is case-sensitive.
TEST(IsSameOrParent, Table) {
  struct Case {
    const char* account;
    const char* parent;
    bool result;
  } cases[] = {{"Assets:Equity:NIFTY", "Assets:Equity", true},
               {"Assets:Equity", "Assets:Equity", true},
               {"Assets:EquityFund", "Assets:Equity", false},
               {"Assets", "Assets:Equity", false},
               {"assets:equity:x", "Assets:Equity", false}};
  for (const auto& c : cases)
    EXPECT_EQ(IsSameOrParent(c.account, c.parent), c.result) << c.account << " / " << c.parent;
}

// Pins the field names and the whole-second RFC 3339 date, the form the front end reads as a date.
TEST(Point, JSONForm) {
  std::string text;
  json::Serialize(text, [](json::Writer& w) {
    return WriteJSON(w, std::vector<Point>{{Time::Date(2023, 4, 1), 1.5}});
  });
  EXPECT_EQ(text, R"([{"date":"2023-04-01T00:00:00Z","value":1.5}])");
}

TEST(RunningBalance, OnePointPerDayUntilNow) {
  Ledger l;
  EXPECT_TRUE(RunningBalance(*l.snapshot().prices, {}, Time::Now()).empty());
  Time now = Time::Now();
  Time today = Time::Date(now.Year(), now.Month(), now.Day());
  // Tomorrow's posting is listed first on purpose: it must not be counted, and the input need not
  // be sorted by date.
  auto points = RunningBalance(*l.snapshot().prices,
                               {MakePosting(today.AddDate(0, 0, 1), "A", "INR", 50, 50),
                                MakePosting(today, "A", "INR", 100, 100)},
                               Time::Now());
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].Date, today);
  EXPECT_EQ(points[0].Value, 100);

  // Days keep the first posting's time of day.
  Time morning = today.AddDate(0, 0, -2).Add(std::chrono::hours(6));
  points = RunningBalance(*l.snapshot().prices,
                          {MakePosting(morning, "A", "INR", 1, 1),
                           MakePosting(today.AddDate(0, 0, -1), "A", "INR", 2, 2)},
                          Time::Now());
  // A lower bound, because whether today's 06:00 point has been reached depends on the hour at
  // which the test runs.
  ASSERT_GE(points.size(), 2u);
  EXPECT_EQ(points[0].Date, morning);
  EXPECT_EQ(points[0].Value, 1);
  // Points step by a day from 06:00, so the posting made at midnight of the second day is already
  // in that day's point: 1 + 2 = 3.
  EXPECT_EQ(points[1].Date, morning.AddDate(0, 0, 1));
  EXPECT_EQ(points[1].Value, 3);
}

// The market value of every past posting, valued one by one.
std::vector<Point> naiveRunningBalance(const snapshot::Snapshot& snapshot,
                                       std::vector<Posting> postings) {
  std::vector<Point> points;
  if (postings.empty()) return points;
  // Sorted by date so that `past` can just move forward; the postings before it are those dated on
  // or before `day`.
  std::stable_sort(postings.begin(), postings.end(),
                   [](const Posting& a, const Posting& b) { return a.Date < b.Date; });
  Time now = Time::Now();
  size_t past = 0;
  // Starts at the first posting's own time and stops strictly before now, as the function under
  // test is expected to do.
  for (Time day = postings[0].Date; day < now; day = day.AddDate(0, 0, 1)) {
    while (past < postings.size() && postings[past].Date <= day) ++past;
    double value = 0;
    for (size_t i = 0; i < past; ++i)
      value += service::GetMarketPrice(*snapshot.prices, postings[i], day);
    points.push_back({day, value});
  }
  return points;
}

TEST(RunningBalance, EqualsValuingEveryPastPostingEveryDay) {
  Ledger l;
  // The seed is fixed, but the dates and the number of prices drawn depend on today, so a failure
  // may not recur on another day.
  std::mt19937 rng(20240601);
  auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<>(lo, hi)(rng);
  };
  Time now = Time::Now();
  // Three years back to the first of the month gives at least 1095 days, enough for the check
  // below for more than 1000 points.
  Time start = Time::Date(now.Year() - 3, now.Month(), 1);
  int spanDays = int(std::chrono::duration_cast<std::chrono::days>(now - start).count());

  // FUNDA is fetched only from a year in, with a zero price in the middle;
  // FUNDB is fetched from the start; GOLD and SGB are journal-only.
  std::vector<Price> fundA, fundB;
  // Prices come 1 to 4 days apart, so many days have to use an earlier one. Those dated from day
  // 600 up to day 619 are zero.
  for (int d = 365; d < spanDays; d += 1 + int(rng() % 4))
    fundA.push_back(
        MakePrice(start.AddDate(0, 0, d), "FUNDA", d >= 600 && d < 620 ? 0 : uniform(10, 20), "A"));
  // Begins ten days before the first possible posting, so a price exists from the outset. The hour
  // of 15:00 puts prices between the daily points, which fall at midnight here.
  for (int d = -10; d < spanDays; d += 7)
    fundB.push_back(MakePrice(start.AddDate(0, 0, d).Add(std::chrono::hours(15)), "FUNDB",
                              uniform(40, 60), "B"));
  l.SetPrices("A", fundA);
  l.SetPrices("B", fundB);

  const char* commodities[] = {"FUNDA", "FUNDB", "GOLD", "SGB", "INR"};
  std::vector<Posting> postings;
  double held[5] = {};
  for (int i = 0; i < 400; ++i) {
    int c = int(rng() % 5);
    // Reaches up to 29 days beyond the span, so some postings may lie in the future and must be
    // left out of the result.
    Time date = start.AddDate(0, 0, int(rng() % unsigned(spanDays + 30)));
    double q = uniform(-5, 20);
    // Caps a sale at what is held: with 3 held, a draw of -5 becomes -3. This follows the order of
    // drawing; sorted by date, a holding may still dip below zero.
    if (held[c] + q < 0) q = -held[c];
    held[c] += q;
    // Index 4 is INR, whose amount must equal its quantity.
    double unit = c == 4 ? 1 : uniform(5, 100);
    postings.push_back(
        MakePosting(date, "Assets:" + std::string(commodities[c]), commodities[c], q, q * unit));
  }
  l.SetPostings(postings);
  // A commodity that is in no price nor stored posting is valued at cost.
  postings.push_back(MakePosting(start.AddDate(0, 0, 40), "Assets:Ghost", "GHOST", 3, 33));

  std::string logged;
  // Collects what both calculations log in a string instead of the usual output.
  log::SetSinkForTesting(&logged);
  auto fast = RunningBalance(*l.snapshot().prices, postings, Time::Now());
  auto naive = naiveRunningBalance(l.snapshot(), postings);
  // Reset ahead of the assertions, since a failing ASSERT returns at once and would leave the sink
  // pointing at a dead local string.
  log::SetSinkForTesting(nullptr);

  // Has to hold before the loop, which indexes both lists by the same day.
  ASSERT_EQ(fast.size(), naive.size());
  ASSERT_GT(fast.size(), 1000u);
  // The scale of all money moved, used for the tolerance below; 100 is the upper limit of the unit
  // prices drawn above.
  double gross = 0;
  for (const auto& p : postings) gross += std::fabs(p.Quantity) * 100 + std::fabs(p.Amount);
  for (size_t i = 0; i < fast.size(); ++i) {
    ASSERT_EQ(fast[i].Date, naive[i].Date);
    // Relative tolerance with a floor. When large holdings nearly cancel out, the rounding error
    // stems from the big terms and not from the small result, so the value is taken as at least a
    // thousandth of `gross`. With a `gross` of 1,000,000 the allowed difference is never below
    // 1e-9 * 1000 = 1e-6.
    ASSERT_NEAR(fast[i].Value, naive[i].Value,
                1e-9 * std::max(std::fabs(naive[i].Value), 1e-3 * gross))
        << "day " << i;
  }
}

}  // namespace
}  // namespace movra::accounting
