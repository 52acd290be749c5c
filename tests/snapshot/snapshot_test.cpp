// A snapshot built in memory from rows (as report tests build theirs) holds
// what the store reads from the same rows in the database, and what is
// derived from a snapshot is built once per snapshot.
#include "snapshot/snapshot.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "model/cii/cii.h"
#include "model/portfolio/portfolio.h"
#include "support/ledger.h"
#include "support/ledger_db.h"

namespace movra::snapshot {
namespace {

using testing::Ledger;
using testing::LedgerDB;
using testing::MakePosting;
using testing::MakePrice;

std::vector<std::string> describe(const Snapshot& s) {
  std::vector<std::string> out;
  for (const auto& p : s.postings->postings)
    out.push_back(std::to_string(p.ID) + " " + timetext::FormatStored(p.Date) + " " + p.Account +
                  " " + std::to_string(p.Amount));
  for (const auto& [name, tree] : s.prices->pricesTree)
    for (const auto& p : tree.Ascending())
      out.push_back("price " + name + " " + timetext::FormatStored(p.Date) + " " +
                    std::to_string(p.Value));
  for (const auto& [id, tree] : s.prices->benchmarks)
    out.push_back("benchmark " + id + " " + std::to_string(tree.Ascending().size()));
  for (const auto& [day, list] : s.interest->postings)
    for (const auto& p : list) out.push_back("interest " + std::to_string(p.ID));
  for (const auto& c : s.ciis)
    out.push_back("cii " + c.FinancialYear + " " + std::to_string(c.CostInflationIndex));
  for (const auto& parent : s.portfolioParents)
    for (const auto& h : s.PortfoliosOf(parent))
      out.push_back("holding " + parent + " " + h.SecurityName);
  out.insert(out.end(), s.postings->accounts.begin(), s.postings->accounts.end());
  return out;
}

Portfolio holding(const std::string& fund, const std::string& name) {
  Portfolio p;
  p.CommodityType = "mutualfund";
  p.ParentCommodityID = fund;
  p.SecurityName = name;
  p.Percentage = 10;
  return p;
}

TEST(Snapshot, BuiltInMemoryHoldsWhatTheStoreReadsFromTheSameRows) {
  // Out of order on purpose: equal dates ordered by amount descending, then
  // by id; a date in another zone ordered by its stored text; a commodity
  // priced from postings (two of one instant: the later id gives the
  // price, and none from a posting without units); interest income in
  // another letter case.
  Time day = Time::Date(2023, 4, 1);
  std::vector<Posting> postings{
      MakePosting(day.AddDate(0, 0, 2), "Assets:Gold", "GOLD", 2, 200),
      MakePosting(day, "Assets:Checking", "INR", -100, -100),
      MakePosting(day, "Expenses:Food", "INR", 100, 100),
      MakePosting(day.AddDate(0, 0, 2), "Assets:Gold", "GOLD", 1, 150),
      MakePosting(day.AddDate(0, 0, 3), "Assets:Gold", "GOLD", 0, 5),
      MakePosting(day, "Assets:Checking", "INR", 100, 100, "Bank"),
      MakePosting(day, "income:interest:Bank", "INR", -100, -100, "Bank"),
      MakePosting(*timetext::ParseRFC3339("2023-04-01T23:30:00+05:30"), "Assets:Cash", "INR", 7, 7),
      MakePosting(day.AddDate(0, 0, 5), "Assets:Equity:NIFTY", "NIFTY", 1, 10),
  };
  std::vector<Price> nifty{MakePrice(day.AddDate(0, 0, 1), "NIFTY", 11, "101"),
                           MakePrice(day.AddDate(0, 0, 1), "NIFTY", 12, "101"),
                           MakePrice(day.AddDate(0, 0, 9), "NIFTY", 13, "101")};
  std::vector<model::cii::CII> ciis{{0, "2022-23", 331}, {0, "2023-24", 348}};
  const std::string config = "default_currency: INR\n";

  Ledger memory(config);
  memory.SetPostings(postings);
  memory.SetPrices("101", nifty);
  memory.SetBenchmarkPrices("102", "Index", {MakePrice(day, "Index", 1, "102")});
  memory.SetCIIs(ciis);
  memory.SetPortfolios("102", {holding("102", "B1")});
  memory.SetPortfolios("101", {holding("101", "A1"), holding("101", "A2")});

  LedgerDB stored(config);
  stored.SetPostings(postings);
  stored.SetPrices("101", nifty);
  stored.SetBenchmarkPrices("102", "Index", {MakePrice(day, "Index", 1, "102")});
  model::cii::Migrate(stored.db());
  model::cii::UpsertAll(stored.db(), ciis);
  model::portfolio::Migrate(stored.db());
  model::portfolio::UpsertAll(stored.db(), "mutualfund", "102", {holding("102", "B1")});
  model::portfolio::UpsertAll(stored.db(), "mutualfund", "101",
                              {holding("101", "A1"), holding("101", "A2")});
  stored.ResetCaches();

  EXPECT_EQ(describe(memory.snapshot()), describe(stored.snapshot()));
  EXPECT_EQ(stored.snapshot().generation, stored.store().DataGeneration());
  EXPECT_EQ(memory.snapshot().Currency(), "INR");
  EXPECT_TRUE(memory.snapshot().PortfoliosOf("999").empty());
}

TEST(Snapshot, DerivedValuesAreBuiltOncePerSnapshotAndAgainAfterAFailure) {
  Ledger l;
  l.SetPostings({MakePosting(Time::Date(2023, 4, 1), "Assets:Checking", "INR", 1, 1)});
  const Snapshot& s = l.snapshot();
  int builds = 0;
  auto count = [&] { return ++builds; };
  EXPECT_THROW(s.Derived<int>([]() -> int { throw std::runtime_error("failed"); }),
               std::runtime_error);
  auto first = s.Derived<int>(count);
  EXPECT_EQ(*first, 1);
  EXPECT_EQ(s.Derived<int>(count), first);
  // Another type has a value of its own.
  EXPECT_EQ(*s.Derived<double>([] { return 2.5; }), 2.5);
  EXPECT_EQ(builds, 1);

  // A new snapshot derives its own; the old one's value stays with its readers.
  l.SetPostings({});
  EXPECT_EQ(*l.snapshot().Derived<int>(count), 2);
  EXPECT_EQ(*first, 1);
}

}  // namespace
}  // namespace movra::snapshot
