/*
 * Checks that readers of the store's snapshot see either the old or the new data, whole, while
 * another thread replaces the tables. Two distinct database states are prepared together with the
 * answers each should give. Eight readers compare what they get with those answers while the main
 * thread installs the states in turn and resets the caches. Readers only count mismatches, and the
 * counts are judged once they have been joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "db/db.h"
#include "service/interest.h"
#include "service/price.h"
#include "support/ledger_db.h"

namespace movra::service {
namespace {

using testing::LedgerDB;
using testing::MakePosting;
using testing::MakePrice;

// One database state: its fetched prices of NIFTY, its journal (GOLD priced
// from postings, one interest receipt) and the answers a complete cache of
// that state gives.
struct State {
  std::vector<Price> nifty;
  std::vector<Posting> postings;
  // Newest first, the order in which answer() returns prices.
  std::vector<std::pair<Time, double>> niftyAnswer, goldAnswer;
  Time interestDay;
};

// The variants differ in row counts, values and interest day, so a mixture cannot pass for either:
// NIFTY has 300 rows from 100 up or 420 from 200 up, and the GOLD unit price starts at 1000 or
// 2000.
State makeState(int variant) {
  State s;
  Time start = Time::Date(2022, 1, 1);
  int n = variant == 0 ? 300 : 420;
  for (int i = 0; i < n; ++i)
    s.nifty.push_back(MakePrice(start.AddDate(0, 0, i), "NIFTY", 100 * (variant + 1) + i));
  for (int i = 0; i < 200 + 50 * variant; ++i)
    s.postings.push_back(MakePosting(start.AddDate(0, 0, 2 * i), "Assets:Gold", "GOLD", 2,
                                     2 * (1000 * (variant + 1) + i)));
  s.interestDay = start.AddDate(0, variant + 1, 0);
  // The interest row must be added last, because the GOLD loop below skips exactly the final
  // posting by starting at size - 2.
  s.postings.push_back(MakePosting(s.interestDay, "Income:Interest:Bank", "INR", -10, -10, "Bank"));
  for (int i = n - 1; i >= 0; --i) s.niftyAnswer.emplace_back(s.nifty[i].Date, s.nifty[i].Value);
  for (int i = int(s.postings.size()) - 2; i >= 0; --i)
    s.goldAnswer.emplace_back(s.postings[i].Date, s.postings[i].Amount / s.postings[i].Quantity);
  return s;
}

// Rewrites both tables in one transaction, as one sync would leave them.
void install(db::Database& db, const State& s) {
  // Without the transaction a reader could rebuild its cache from emptied or half-filled tables.
  db.Transaction([&](db::Conn& c) {
    c.Exec("DELETE FROM prices");
    for (const auto& p : s.nifty)
      c.Exec(
          "INSERT INTO prices (date, commodity_type, commodity_id, commodity_name, value) "
          "VALUES (?,?,?,?,?)",
          {p.Date, p.CommodityType, p.CommodityID, p.CommodityName, p.Value});
    c.Exec("DELETE FROM postings");
    for (const auto& p : s.postings)
      c.Exec(
          "INSERT INTO postings (transaction_id, date, payee, account, commodity, quantity, "
          "amount) VALUES (?,?,?,?,?,?,?)",
          {p.TransactionID, p.Date, p.Payee, p.Account, p.Commodity, p.Quantity, p.Amount});
  });
}

std::vector<std::pair<Time, double>> answer(const PriceCache& cache, const std::string& name) {
  std::vector<std::pair<Time, double>> out;
  const PriceTree* tree = cache.Find(name);
  // An unknown name gives an empty list, which equals neither state's answer and so counts as
  // incomplete.
  if (!tree) return out;
  for (const auto& p : utils::BTreeToSlice(*tree)) out.emplace_back(p.Date, p.Value);
  return out;
}

TEST(CacheConcurrency, ReadersSeeOneCompleteGenerationWhileSyncsReset) {
  LedgerDB l;
  State states[2] = {makeState(0), makeState(1)};
  install(l.db(), states[0]);

  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, mixed{0}, incomplete{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t)
    readers.emplace_back([&] {
      while (!done) {
        // Both lookups use this one cache, so GOLD must belong to the same state as NIFTY.
        auto cache = l.store().Current()->prices;
        auto nifty = answer(*cache, "NIFTY");
        auto gold = answer(*cache, "GOLD");
        int which = nifty == states[0].niftyAnswer ? 0 : nifty == states[1].niftyAnswer ? 1 : -1;
        if (which < 0 || gold != states[which].goldAnswer) ++incomplete;

        // The public lookups each answer from one complete generation.
        auto all = GetAllPrices(*l.store().Current()->prices, "NIFTY");
        // This snapshot is taken afresh and may be newer than the one above, so either state's
        // size, 300 or 420, is accepted.
        if (all.size() != states[0].nifty.size() && all.size() != states[1].nifty.size())
          ++incomplete;

        auto interest = l.store().Current()->interest;
        if (interest->postings.size() != 1) {
          ++incomplete;
        } else {
          Time day = interest->postings.begin()->first;
          if (day != states[0].interestDay && day != states[1].interestDay) ++mixed;
        }
        ++reads;
      }
    });

  // Round 40 is even, so the last state installed is states[0], which the checks after the loop
  // expect.
  for (int round = 1; round <= 40; ++round) {
    install(l.db(), states[round % 2]);
    // The reset follows the commit, so a rebuild it triggers finds the new rows.
    l.ResetCaches();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // After the last reset every reader sees the last state.
  auto last = l.snapshot().prices;
  // These checks do not return on failure; leaving the test before the join would destroy running
  // threads and end the program.
  EXPECT_EQ(answer(*last, "NIFTY"), states[0].niftyAnswer);
  Posting receipt = MakePosting(states[0].interestDay, "Assets:Checking", "INR", 10, 10, "Bank");
  EXPECT_TRUE(IsInterest(*l.snapshot().interest, receipt));
  done = true;
  for (auto& t : readers) t.join();
  // Guards against a pass in which the readers hardly ran.
  EXPECT_GT(reads, 40);
  EXPECT_EQ(incomplete, 0);
  EXPECT_EQ(mixed, 0);
}

}  // namespace
}  // namespace movra::service
