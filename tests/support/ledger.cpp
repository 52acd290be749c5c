/*
 * Keeps table rows in memory and turns them into a snapshot on demand. Every setter rewrites its
 * rows in tables_ and drops built_; the next shared() orders a copy of the tables as a database
 * read would and builds from it under a new generation. Setters called in a row therefore cost one
 * build, and repeated reads share one snapshot.
 */
#include "support/ledger.h"

#include <algorithm>

namespace movra::testing {
namespace {

// The rows as a read of the tables gives them back: postings in the posting
// query's order (by the stored text of their dates, which keeps each date's
// zone, then amount descending, then id), every date in UTC.
snapshot::Tables asRead(snapshot::Tables tables) {
  auto& postings = tables.postings;
  std::vector<std::pair<std::string, size_t>> keys;
  keys.reserve(postings.size());
  for (size_t i = 0; i < postings.size(); ++i)
    keys.emplace_back(timetext::FormatStored(postings[i].Date), i);
  // With equal dates an amount of 100 comes before -100, and equal amounts fall back to the ID, so
  // the order is fixed although std::sort is not stable.
  std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    const Posting& x = postings[a.second];
    const Posting& y = postings[b.second];
    if (x.Amount != y.Amount) return x.Amount > y.Amount;
    return x.ID < y.ID;
  });
  std::vector<Posting> sorted;
  sorted.reserve(postings.size());
  for (const auto& [key, i] : keys) {
    // Rows move only now, since the comparison reads them by index; UTC comes after the keys,
    // which need the original zone.
    sorted.push_back(std::move(postings[i]));
    sorted.back().Date = sorted.back().Date.UTC();
  }
  postings = std::move(sorted);
  for (auto& p : tables.prices) p.Date = p.Date.UTC();
  return tables;
}

}  // namespace

Ledger::Ledger(const std::string& configYAML) : config_(config::Config::FromString(configYAML)) {}

// The reference holds until a setter drops built_, unless a pointer from shared() keeps that
// snapshot alive.
const snapshot::Snapshot& Ledger::snapshot() { return *shared(); }

std::shared_ptr<const snapshot::Snapshot> Ledger::shared() {
  if (!built_) {
    built_ = snapshot::Build(asRead(tables_), config_, ++generation_);
  }
  return built_;
}

void Ledger::SetPostings(std::vector<Posting> postings) {
  for (size_t i = 0; i < postings.size(); ++i) postings[i].ID = i + 1;
  tables_.postings = std::move(postings);
  built_.reset();
}

void Ledger::replacePrices(const std::string& type, const std::string& id,
                           std::vector<Price> prices) {
  std::erase_if(tables_.prices,
                [&](const Price& p) { return p.CommodityType == type && p.CommodityID == id; });
  for (auto& p : prices) {
    // Numbers are not reused: prices with IDs 1 and 2, replaced by two more, give 3 and 4.
    p.ID = nextPrice_++;
    tables_.prices.push_back(std::move(p));
  }
  built_.reset();
}

void Ledger::SetPrices(const std::string& code, const std::vector<Price>& prices) {
  replacePrices("mutualfund", code, prices);
}

void Ledger::SetBenchmarkPrices(const std::string& code, const std::string& name,
                                const std::vector<Price>& prices) {
  const std::string id = model::price::BenchmarkID("mutualfund", code);
  std::vector<Price> stored = prices;
  for (auto& p : stored) {
    p.CommodityType = model::price::kBenchmarkType;
    p.CommodityID = id;
    p.CommodityName = name;
  }
  // Rows of the same name stored under the plain code go too; those with other names stay.
  std::erase_if(tables_.prices, [&](const Price& p) {
    return p.CommodityType == "mutualfund" && p.CommodityID == code && p.CommodityName == name;
  });
  replacePrices(model::price::kBenchmarkType, id, std::move(stored));
}

void Ledger::SetCIIs(const std::vector<model::cii::CII>& ciis) {
  tables_.ciis = ciis;
  for (size_t i = 0; i < ciis.size(); ++i) tables_.ciis[i].ID = i + 1;
  built_.reset();
}

void Ledger::SetPortfolios(const std::string& parent, const std::vector<Portfolio>& holdings) {
  std::erase_if(tables_.portfolios,
                [&](const Portfolio& p) { return p.ParentCommodityID == parent; });
  for (auto p : holdings) {
    p.ID = nextHolding_++;
    tables_.portfolios.push_back(std::move(p));
  }
  built_.reset();
}

}  // namespace movra::testing
