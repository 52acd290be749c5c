// A real SQLite file with the postings and prices tables behind a store of
// its own (so that no test sees another's caches), and small builders for the
// records the valuation tests need.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/config.h"
#include "db/value.h"
#include "model/posting/posting.h"
#include "model/price/price.h"
#include "store/store.h"
#include "support/tempdir.h"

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

class LedgerDB {
 public:
  explicit LedgerDB(const std::string& configYAML = "default_currency: INR\n");

  db::Database& db() { return *db_; }
  db::DB shared() { return db_; }
  store::Store& store() { return store_; }
  const config::Config& config() { return store_.config(); }
  // Discards the store's caches, as a sync does after rewriting tables.
  void ResetCaches() { store_.ResetCaches(); }

  void SetPostings(std::vector<Posting> postings) { model::posting::UpsertAll(*db_, postings); }
  // Replaces the fetched prices stored under the code.
  void SetPrices(const std::string& code, const std::vector<Price>& prices) {
    model::price::UpsertAll(*db_, "mutualfund", code, prices);
  }
  // Prices of the benchmark (a mutual fund), stored apart as the sync stores them.
  void SetBenchmarkPrices(const std::string& code, const std::string& name,
                          const std::vector<Price>& prices) {
    model::price::UpsertBenchmark(*db_, "mutualfund", code, name, prices);
  }

 private:
  TempDir dir_;
  db::DB db_;
  store::Store store_;
};

}  // namespace movra::testing
