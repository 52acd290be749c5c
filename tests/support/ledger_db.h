// A real SQLite file with the postings and prices tables, and small builders
// for the records the valuation tests need. Resets the process-wide caches on
// both ends so that tests do not see each other's data.
#pragma once

#include <string>
#include <vector>

#include "config/config.h"
#include "db/db.h"
#include "model/posting/posting.h"
#include "model/price/price.h"
#include "service/interest.h"
#include "service/price.h"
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
  explicit LedgerDB(const std::string& configYAML = "default_currency: INR\n") {
    config::LoadString(configYAML);
    db_ = db::Database::Open(dir_.file("movra.db"));
    model::posting::Migrate(*db_);
    model::price::Migrate(*db_);
    clearCaches();
  }
  ~LedgerDB() { clearCaches(); }

  db::Database& db() { return *db_; }
  db::DB shared() { return db_; }

  void SetPostings(std::vector<Posting> postings) { model::posting::UpsertAll(*db_, postings); }
  // Replaces the fetched prices stored under the code.
  void SetPrices(const std::string& code, const std::vector<Price>& prices) {
    model::price::UpsertAll(*db_, "mutualfund", code, prices);
  }

 private:
  static void clearCaches() {
    service::ClearPriceCache();
    service::ClearInterestCache();
  }
  TempDir dir_;
  db::DB db_;
};

}  // namespace movra::testing
