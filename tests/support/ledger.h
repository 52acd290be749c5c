// The tables reports read, kept in memory and built into a snapshot without
// a database, and small builders for the records the valuation tests need.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/config.h"
#include "model/cii/cii.h"
#include "model/portfolio/portfolio.h"
#include "model/posting/posting.h"
#include "model/price/price.h"
#include "snapshot/snapshot.h"

namespace movra::testing {

inline Posting MakePosting(const Time& date, const std::string& account,
                           const std::string& commodity, double quantity, double amount,
                           const std::string& payee = "payee") {
  Posting p;
  p.Date = date;
  p.Payee = payee;
  p.Account = account;
  p.Commodity = commodity;
  p.Quantity = quantity;
  p.Amount = amount;
  return p;
}

inline Price MakePrice(const Time& date, const std::string& name, double value,
                       const std::string& code = "1") {
  Price p;
  p.Date = date;
  p.CommodityType = "mutualfund";
  p.CommodityID = code;
  p.CommodityName = name;
  p.Value = value;
  return p;
}

// The tables as the sync leaves them, in memory: postings numbered 1..N,
// prices replaced per commodity and numbered as they come.
class Ledger {
 public:
  explicit Ledger(const std::string& configYAML = "default_currency: INR\n");

  const config::Config& config() const { return config_; }
  // The snapshot of what is set now, built when first asked after a change.
  const snapshot::Snapshot& snapshot();
  std::shared_ptr<const snapshot::Snapshot> shared();

  // Replaces the postings; IDs become 1..N in list order.
  void SetPostings(std::vector<Posting> postings);
  // Replaces the fetched prices stored under the code.
  void SetPrices(const std::string& code, const std::vector<Price>& prices);
  // Prices of the benchmark (a mutual fund), stored apart as the sync stores them.
  void SetBenchmarkPrices(const std::string& code, const std::string& name,
                          const std::vector<Price>& prices);
  void SetCIIs(const std::vector<model::cii::CII>& ciis);
  // Replaces the disclosed holdings of one fund (the holdings name their
  // fund, as the stored rows do).
  void SetPortfolios(const std::string& parent, const std::vector<Portfolio>& holdings);

 private:
  void replacePrices(const std::string& type, const std::string& id, std::vector<Price> prices);

  config::Config config_;
  snapshot::Tables tables_;
  uint64_t nextPrice_ = 1, nextHolding_ = 1, generation_ = 0;
  std::shared_ptr<const snapshot::Snapshot> built_;
};

}  // namespace movra::testing
