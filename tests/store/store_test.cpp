// Two stores in one process share nothing: each answers from its own
// database, configuration and caches.
#include "store/store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "prediction/prediction.h"
#include "reports/assets/balance.h"
#include "reports/listing.h"
#include "service/interest.h"
#include "service/postings.h"
#include "service/price.h"
#include "support/ledger_db.h"

namespace movra::store {
namespace {

using testing::LedgerDB;
using testing::MakePosting;
using testing::MakePrice;

TEST(Store, TwoStoresAnswerIndependently) {
  LedgerDB inr("default_currency: INR\n"), eur("default_currency: EUR\n");
  Time day = Time::Date(2023, 4, 1);
  inr.SetPostings({MakePosting(day, "Assets:Equity:NIFTY", "NIFTY", 10, 1000),
                   MakePosting(day, "Assets:Checking", "INR", -1000, -1000)});
  inr.SetPrices("1", {MakePrice(day.AddDate(0, 0, 1), "NIFTY", 150)});
  eur.SetPostings({MakePosting(day, "Assets:Bank", "EUR", 70, 70, "Bank"),
                   MakePosting(day, "Income:Interest:Bank", "EUR", -70, -70, "Bank")});

  // Each store's caches hold its own tables, whichever is read first.
  Time now = Time::Date(2024, 1, 1);
  auto inrBalance = reports::assets::GetBalance(*inr.store().Current(), now);
  auto eurBalance = reports::assets::GetBalance(*eur.store().Current(), now);
  EXPECT_EQ(inrBalance.AssetBreakdowns.count("Assets:Equity:NIFTY"), 1u);
  EXPECT_EQ(inrBalance.AssetBreakdowns.at("Assets:Equity:NIFTY").MarketAmount, 1500);
  EXPECT_EQ(eurBalance.AssetBreakdowns.count("Assets:Equity:NIFTY"), 0u);
  EXPECT_EQ(eurBalance.AssetBreakdowns.at("Assets:Bank").MarketAmount, 70);

  EXPECT_EQ(inr.store().Current()->prices->currency, "INR");
  EXPECT_EQ(eur.store().Current()->prices->currency, "EUR");
  EXPECT_NE(inr.store().Current()->prices->Find("NIFTY"), nullptr);
  EXPECT_EQ(eur.store().Current()->prices->Find("NIFTY"), nullptr);
  EXPECT_EQ(inr.store().Current()->postings->postings.size(), 2u);
  EXPECT_EQ(eur.store().Current()->postings->postings.size(), 2u);
  EXPECT_EQ(eur.store().Current()->postings->postings[0].Commodity, "EUR");
  EXPECT_TRUE(inr.store().Current()->interest->postings.empty());
  EXPECT_EQ(eur.store().Current()->interest->postings.size(), 1u);
  EXPECT_EQ(prediction::GetTfIdf(*inr.store().Current())->Index.Docs.count("Assets:Bank"), 0u);
  EXPECT_EQ(prediction::GetTfIdf(*eur.store().Current())->Index.Docs.count("Assets:Bank"), 1u);

  // A reset of one store leaves the other's generation in place.
  auto eurPrices = eur.store().Current()->prices;
  inr.SetPrices("1", {MakePrice(day.AddDate(0, 0, 1), "NIFTY", 200)});
  inr.ResetCaches();
  EXPECT_EQ(eur.store().Current()->prices, eurPrices);
  EXPECT_EQ(reports::assets::GetBalance(*inr.store().Current(), now)
                .AssetBreakdowns.at("Assets:Equity:NIFTY")
                .MarketAmount,
            2000);
}

TEST(Store, ReadersWaitForAChangeAndSeeItsResult) {
  LedgerDB l;
  Time day = Time::Date(2023, 4, 1);
  l.SetPostings({MakePosting(day, "Assets:Checking", "INR", 5, 5)});
  auto before = l.store().Current()->postings;
  // A change resets the caches even when it fails.
  EXPECT_THROW(l.store().RunExclusive([&] {
    l.SetPostings({MakePosting(day, "Assets:Checking", "INR", 7, 7),
                   MakePosting(day, "Assets:Cash", "INR", 1, 1)});
    throw std::runtime_error("step failed");
  }),
               std::runtime_error);
  Store::ReadGuard guard(l.store());
  auto after = l.store().Current()->postings;
  EXPECT_NE(after, before);
  EXPECT_EQ(after->postings.size(), 2u);
  EXPECT_EQ(before->postings.size(), 1u);  // a reader of the old one keeps it whole
}

// A publication prepares with readers let in, advances the generation and
// tells its hooks, in order, whether the change or a hook after it fails; the
// new snapshot is built by its first reader, for the new generation.
TEST(Store, PublishesEachChangeAsOneNewGeneration) {
  struct Case {
    bool changeThrows, settledThrows;
  };
  for (const auto& c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
    LedgerDB l;
    Time day = Time::Date(2023, 4, 1);
    l.SetPostings({MakePosting(day, "Assets:Checking", "INR", 5, 5)});
    std::vector<std::string> seen;
    uint64_t start = l.store().DataGeneration();
    l.store().OnPublish({[&](uint64_t generation) {
                           seen.push_back("prepare " + std::to_string(generation - start) + " at " +
                                          std::to_string(l.store().DataGeneration() - start));
                         },
                         [&](uint64_t generation) {
                           seen.push_back("published " + std::to_string(generation - start) +
                                          " at " +
                                          std::to_string(l.store().DataGeneration() - start));
                         },
                         [&](uint64_t generation) {
                           Store::ReadGuard reader(l.store());
                           seen.push_back("settled " + std::to_string(generation - start));
                           if (c.settledThrows) throw std::runtime_error("build failed");
                         }});
    auto change = [&] {
      l.SetPostings({MakePosting(day, "Assets:Checking", "INR", 7, 7),
                     MakePosting(day, "Assets:Cash", "INR", 1, 1)});
      if (c.changeThrows) throw std::runtime_error("step failed");
    };
    if (c.changeThrows) {
      EXPECT_THROW(l.store().RunExclusive(change), std::runtime_error);
    } else {
      l.store().RunExclusive(change);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"prepare 1 at 0", "published 1 at 1", "settled 1"}));
    EXPECT_EQ(l.store().DataGeneration(), start + 1);
    Store::ReadGuard guard(l.store());
    EXPECT_EQ(l.store().Current()->postings->postings.size(), 2u);
    EXPECT_EQ(l.store().Current()->generation, start + 1);
  }
}

// A change of the tables does not wait for the readers of a built snapshot:
// a reader amid it keeps the old generation whole (the same snapshot, the
// same generation), the new generation comes once it leaves, and a reader
// after the change gets only the new one.
TEST(Store, ReadersKeepTheirGenerationWhileTheTablesChange) {
  for (bool built : {true, false}) {
    LedgerDB l;
    Time day = Time::Date(2023, 4, 1);
    l.SetPostings({MakePosting(day, "Assets:Checking", "INR", 5, 5)});
    if (built) l.store().Current();
    const uint64_t before = l.store().DataGeneration();
    std::promise<void> inside, changed;
    auto changedFuture = changed.get_future().share();
    std::thread reader([&] {
      Store::ReadGuard guard(l.store());
      auto first = l.store().Current();
      inside.set_value();
      // Not built: the change waits for this reader instead.
      if (built) {
        EXPECT_EQ(changedFuture.wait_for(std::chrono::seconds(30)), std::future_status::ready);
      }
      EXPECT_EQ(l.store().Current(), first);
      EXPECT_EQ(l.store().DataGeneration(), before);
      EXPECT_EQ(first->generation, before);
      EXPECT_EQ(first->postings->postings.size(), 1u);
    });
    inside.get_future().wait();
    l.store().RunExclusive([&] {
      l.SetPostings({MakePosting(day, "Assets:Checking", "INR", 7, 7),
                     MakePosting(day, "Assets:Cash", "INR", 1, 1)});
      changed.set_value();
    });
    reader.join();
    EXPECT_EQ(l.store().DataGeneration(), before + 1);
    Store::ReadGuard guard(l.store());
    auto after = l.store().Current();
    EXPECT_EQ(after->generation, before + 1);
    EXPECT_EQ(after->postings->postings.size(), 2u);
  }
}

}  // namespace
}  // namespace movra::store
