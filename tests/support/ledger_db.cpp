#include "support/ledger_db.h"

#include <algorithm>

#include "db/db.h"

namespace movra::testing {

Ledger::Ledger(const std::string& configYAML) : config_(config::Config::FromString(configYAML)) {}

const snapshot::Snapshot& Ledger::snapshot() { return *shared(); }

std::shared_ptr<const snapshot::Snapshot> Ledger::shared() {
  if (!built_) {
    snapshot::Tables tables = tables_;
    snapshot::SortAsQueried(tables.postings);
    built_ = snapshot::Build(std::move(tables), config_, ++generation_);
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
    p.ParentCommodityID = parent;
    tables_.portfolios.push_back(std::move(p));
  }
  built_.reset();
}

LedgerDB::LedgerDB(const std::string& configYAML)
    : db_(db::Database::Open(dir_.file("movra.db"))),
      store_(db_, config::Config::FromString(configYAML)) {
  model::posting::Migrate(*db_);
  model::price::Migrate(*db_);
}

}  // namespace movra::testing
