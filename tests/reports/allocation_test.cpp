/*
 * Tests the allocation report: current sums per account, one such map per day, and shares measured
 * against configured targets. The small shared journal gives figures that can be worked out by
 * hand, and a random one is checked against a recomputation of each day from scratch. Results are
 * examined both as values and as the JSON written from them. Ancestors without postings of their
 * own appear as placeholders with a zero date and zero sums.
 */
#include "reports/allocation.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>

#include "allocation_journal.h"
#include "random_journal.h"
#include "report_fixture.h"
#include "service/price.h"
#include "support/ledger.h"

namespace movra::reports::allocation {
namespace {

using testing::Ledger;
using testing::MakePosting;

struct Expected {
  const char* account;
  bool placeholder;
  double amount;
  double market;
};

// Walks the map and the list in step, so want must be in the map's key order, parents before their
// sub-accounts. The size check comes first and is fatal, which keeps the iterator from running
// past the end.
void expectAggregates(const AggregateMap& got, const std::vector<Expected>& want,
                      const Time& date) {
  ASSERT_EQ(got.size(), want.size());
  auto it = got.begin();
  for (const auto& w : want) {
    SCOPED_TRACE(w.account);
    EXPECT_EQ(it->first, w.account);
    EXPECT_EQ(it->second.Account, w.account);
    EXPECT_EQ(it->second.Date, w.placeholder ? Time() : date);
    EXPECT_DOUBLE_EQ(it->second.Amount, w.amount);
    EXPECT_DOUBLE_EQ(it->second.MarketAmount, w.market);
    ++it;
  }
}

rapidjson::Document toJSON(const Allocation& allocation) {
  std::string text;
  EXPECT_TRUE(json::Serialize(text, [&](json::Writer& w) { return WriteJSON(w, allocation); }));
  rapidjson::Document doc;
  doc.Parse(text.data(), text.size());
  EXPECT_FALSE(doc.HasParseError());
  return doc;
}

TEST(Allocation, EveryAncestorIsPresentAndOwnSumsWin) {
  Ledger ledger(kConfig);
  StoreSmallJournal(ledger);
  Time before = Time::Now();
  Allocation a = GetAllocation(ledger.snapshot(), Time::Now());

  // Dated now: the deposit of tomorrow counts; Assets:Checking carries its
  // own sums although it is also the wallet's ancestor.
  ASSERT_FALSE(a.Aggregates.empty());
  // The date is taken from one account and then required of every account with postings of its
  // own, so the whole map has to share a single moment.
  Time now = a.Aggregates.at("Assets:Checking").Date;
  EXPECT_GE(now, before);
  // Checking holds 5000 - 1000 - 200 - 500 = 3300 without the wallet's 200, and NIFTY is worth 10
  // * 150 = 1500 against a cost of 1000.
  expectAggregates(a.Aggregates,
                   {{"Assets", true, 0, 0},
                    {"Assets:Checking", false, 3300, 3300},
                    {"Assets:Checking:Wallet", false, 200, 200},
                    {"Assets:Debt", true, 0, 0},
                    {"Assets:Debt:FD", false, 500, 500},
                    {"Assets:Equity", true, 0, 0},
                    {"Assets:Equity:NIFTY", false, 1000, 1500}},
                   now);

  // One map per day from the first posting through today, at today's price;
  // the wallet enters five days ago and the deposit never.
  const auto& t = a.AggregatesTimeline;
  ASSERT_EQ(t.size(), 11u);
  EXPECT_EQ(t.Days.front(), daysAgo(10));
  EXPECT_EQ(t.Days.back(), kToday);
  expectAggregates(t.Day(0),
                   {{"Assets", true, 0, 0},
                    {"Assets:Checking", false, 4000, 4000},
                    {"Assets:Equity", true, 0, 0},
                    {"Assets:Equity:NIFTY", false, 1000, 1500}},
                   daysAgo(10));
  // Today's map leaves out tomorrow's deposit and the 500 that pays for it, so Checking is 5000 -
  // 1000 - 200 = 3800 here against 3300 in the current aggregates.
  expectAggregates(t.Day(10),
                   {{"Assets", true, 0, 0},
                    {"Assets:Checking", false, 3800, 3800},
                    {"Assets:Checking:Wallet", false, 200, 200},
                    {"Assets:Equity", true, 0, 0},
                    {"Assets:Equity:NIFTY", false, 1000, 1500}},
                   kToday);

  auto doc = toJSON(a);
  const auto& day0 = doc["aggregates_timeline"][0];
  EXPECT_STREQ(day0["Assets"]["date"].GetString(), "0001-01-01T00:00:00Z");
  EXPECT_STREQ(day0["Assets:Equity:NIFTY"]["account"].GetString(), "Assets:Equity:NIFTY");
  EXPECT_STREQ(day0["Assets:Checking"]["date"].GetString(),
               timetext::FormatRFC3339(daysAgo(10)).c_str());
  EXPECT_DOUBLE_EQ(day0["Assets:Equity:NIFTY"]["market_amount"].GetDouble(), 1500);
  // Keys in ascending byte order: a parent before its sub-accounts.
  std::vector<std::string> keys;
  // RapidJSON keeps members in the order they were parsed, so this sees the order in which the
  // keys were written.
  for (const auto& m : doc["aggregates"].GetObject()) keys.push_back(m.name.GetString());
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

// Today's figures are dated now, a fraction of a second into its second:
// the answer still carries whole seconds, the only form the front end reads
// as a date.
TEST(Allocation, TodaysFiguresAreDatedAtWholeSeconds) {
  Ledger ledger(kConfig);
  StoreSmallJournal(ledger);
  // This is 9 hours and 1.800734 seconds into the day: the expected 09:00:01 means the fraction is
  // cut off, as rounding would give 09:00:02. The first 11 characters of the formatted day are the
  // date and the T.
  Time now(kToday.instant() + std::chrono::hours(9) + std::chrono::microseconds(1'800'734));
  auto doc = toJSON(GetAllocation(ledger.snapshot(), now));
  EXPECT_STREQ(doc["aggregates"]["Assets:Checking"]["date"].GetString(),
               (timetext::FormatRFC3339(kToday).substr(0, 11) + "09:00:01Z").c_str());
}

TEST(Allocation, TargetsAgainstCurrentShares) {
  Ledger ledger(kConfig);
  StoreSmallJournal(ledger);
  Allocation a = GetAllocation(ledger.snapshot(), Time::Now());
  ASSERT_TRUE(a.AllocationTargets);
  const auto& targets = *a.AllocationTargets;
  // The denominator is the worth of all assets, 5500, so Debt is 500 / 5500, about 9.09%, and
  // Equity 1500 / 5500, about 27.27%. Targets are judged one by one: they may overlap and needn't
  // add up to 100. The accounts of each include the placeholders above its matches. Equity is
  // configured with the keys NAME and Target, so its row also needs keys to be read whatever their
  // case.
  struct Want {
    const char* name;
    double target;
    double current;
    std::vector<std::string> accounts;
  } want[] = {
      {"Debt", 40, 500.0 / 5500 * 100, {"Assets", "Assets:Debt", "Assets:Debt:FD"}},
      {"Equity", 60, 1500.0 / 5500 * 100, {"Assets", "Assets:Equity", "Assets:Equity:NIFTY"}},
      {"Equity again", 60, 1500.0 / 5500 * 100, {"Assets", "Assets:Equity", "Assets:Equity:NIFTY"}},
      {"Everything",
       100,
       100,
       {"Assets", "Assets:Checking", "Assets:Checking:Wallet", "Assets:Debt", "Assets:Debt:FD",
        "Assets:Equity", "Assets:Equity:NIFTY"}},
  };
  ASSERT_EQ(targets.size(), std::size(want));
  for (size_t i = 0; i < targets.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(targets[i].Name, want[i].name);
    EXPECT_EQ(targets[i].Target, want[i].target);
    EXPECT_NEAR(targets[i].Current, want[i].current, 1e-9);
    std::vector<std::string> accounts;
    for (const auto& [name, _] : targets[i].Aggregates) accounts.push_back(name);
    EXPECT_EQ(accounts, want[i].accounts);
  }
  EXPECT_DOUBLE_EQ(targets[1].Aggregates.at("Assets:Equity:NIFTY").MarketAmount, 1500);
}

// Answers without a usable denominator or without data stay valid JSON with
// the nulls the front end expects.
TEST(Allocation, EmptyAndZeroWorthAnswers) {
  // The aggregate counts include placeholders: one posting to Assets:Checking gives 2, and
  // Assets:Debt:FD with Assets:Equity:X gives 5. A lone future posting still enters the current
  // sums, giving 3, but leaves no day for the timeline.
  struct Case {
    const char* name;
    std::string config;
    std::vector<Posting> postings;
    bool targetsNull;
    bool timelineNull;
    size_t aggregates;
    bool zeroShares = false;
  } cases[] = {
      {"no asset postings",
       kConfig,
       {MakePosting(daysAgo(2), "Expenses:Food", "INR", 5, 5)},
       false,
       true,
       0},
      {"no targets configured",
       "default_currency: INR\n",
       {MakePosting(daysAgo(2), "Assets:Checking", "INR", 5, 5)},
       true,
       false,
       2},
      {"empty target list",
       "default_currency: INR\nallocation_targets: []\n",
       {MakePosting(daysAgo(2), "Assets:Checking", "INR", 5, 5)},
       true,
       false,
       2},
      {"assets worth nothing",
       kConfig,
       {MakePosting(daysAgo(2), "Assets:Debt:FD", "INR", 100, 100),
        MakePosting(daysAgo(1), "Assets:Equity:X", "INR", -100, -100)},
       false,
       false,
       5,
       true},
      {"only a future posting",
       kConfig,
       {MakePosting(kToday.AddDate(0, 0, 2), "Assets:Debt:FD", "INR", 100, 100)},
       false,
       true,
       3},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ledger ledger(c.config);
    ledger.SetPostings(c.postings);
    Allocation a = GetAllocation(ledger.snapshot(), Time::Now());
    EXPECT_EQ(a.Aggregates.size(), c.aggregates);
    EXPECT_EQ(a.AggregatesTimeline.size() == 0, c.timelineNull);
    EXPECT_EQ(!a.AllocationTargets, c.targetsNull);
    if (c.zeroShares) {
      ASSERT_TRUE(a.AllocationTargets);
      // Holdings of 100 and -100 make the denominator 0. The shares must then be 0, because the
      // division would give an infinity or NaN, which JSON can't express.
      for (const auto& t : *a.AllocationTargets) EXPECT_EQ(t.Current, 0) << t.Name;
    }
    auto doc = toJSON(a);
    EXPECT_TRUE(doc["aggregates"].IsObject());
    EXPECT_EQ(doc["aggregates_timeline"].IsNull(), c.timelineNull);
    EXPECT_EQ(doc["allocation_targets"].IsNull(), c.targetsNull);
  }
}

TEST(Allocation, IncrementalTimelineEqualsDayByDayDefinition) {
  Ledger ledger(std::string("default_currency: INR\n") + testing::kRandomJournalCommodities);
  auto journal = testing::MakeRandomJournal(400, 600, 7);
  journal.StoreInto(ledger);
  Allocation a = GetAllocation(ledger.snapshot(), Time::Now());

  auto postings = testing::Select(ledger.snapshot().postings->postings, {"Assets:"});
  Time now = Time::Now();
  // Every posting is valued at today's price, not at that of its day, because the timeline shows
  // past holdings at current prices.
  for (auto& p : postings)
    p.MarketAmount = service::GetMarketPrice(*ledger.snapshot().prices, p, now);
  ASSERT_EQ(a.AggregatesTimeline.size(), 401u);
  // Grows as the days advance, so each day's map is summed again from all postings up to that day.
  // This relies on Select returning them in date order.
  std::vector<Posting> past;
  size_t next = 0;
  for (size_t d = 0; d < a.AggregatesTimeline.size(); ++d) {
    Time day = a.AggregatesTimeline.Days[d];
    ASSERT_EQ(day, postings.front().Date.AddDate(0, 0, int(d)));
    while (next < postings.size() && postings[next].Date <= day) past.push_back(postings[next++]);
    AggregateMap want = ComputeAggregate(past, day);
    AggregateMap got = a.AggregatesTimeline.Day(d);
    ASSERT_EQ(got.size(), want.size()) << d;
    for (const auto& [name, w] : want) {
      SCOPED_TRACE(name + " on day " + std::to_string(d));
      const Aggregate& g = got.at(name);
      EXPECT_EQ(g.Date, w.Date);
      EXPECT_EQ(g.Account, w.Account);
      // Running sums and fresh ones can round differently. The tolerance is relative above 1 and
      // fixed below it: 0.001 for an amount of 1,000,000 and 1e-9 for 0.5.
      EXPECT_NEAR(g.Amount, w.Amount, 1e-9 * std::max(1.0, std::abs(w.Amount)));
      EXPECT_NEAR(g.MarketAmount, w.MarketAmount, 1e-9 * std::max(1.0, std::abs(w.MarketAmount)));
    }
  }
  // The pre-rendered series writes exactly what writing each day's map does.
  std::string fast, plain;
  ASSERT_TRUE(
      json::Serialize(fast, [&](json::Writer& w) { return WriteJSON(w, a.AggregatesTimeline); }));
  ASSERT_TRUE(json::Serialize(plain, [&](json::Writer& w) {
    if (!w.StartArray()) return false;
    for (size_t d = 0; d < a.AggregatesTimeline.size(); ++d)
      if (!WriteJSON(w, a.AggregatesTimeline.Day(d))) return false;
    return w.EndArray();
  }));
  EXPECT_EQ(fast, plain);

  // Assets:Equity holds STOCK itself and is an ancestor of the funds.
  EXPECT_FALSE(a.Aggregates.at("Assets:Equity").Date.IsZero());
  // Day 400 is the last of the 401 days, today, so a posting dated later belongs to the current
  // sums alone.
  EXPECT_TRUE(a.Aggregates.contains("Assets:Debt:Future"));
  EXPECT_FALSE(a.AggregatesTimeline.Day(400).contains("Assets:Debt:Future"));
}

}  // namespace
}  // namespace movra::reports::allocation
