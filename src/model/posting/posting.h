// Posting: one line of a journal transaction, the record every report is
// computed from, and its table `postings` (a cache of the journal, replaced
// whole on every sync).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/value.h"
#include "json/json.h"
#include "utils/time.h"

namespace movra::model::posting {

struct Posting {
  uint64_t ID = 0;
  std::string TransactionID;
  Time Date;
  std::string Payee;
  std::string Account;
  std::string Commodity;
  double Quantity = 0;
  double Amount = 0;
  double MarketAmount = 0;  // never stored; filled by the valuation on demand

  // Unit price in the default currency: Amount / Quantity.
  double Price() const { return Amount / Quantity; }
  void AddAmount(double a) { Amount += a; }
  // Changes the quantity and keeps the unit price.
  void AddQuantity(double q);
  Posting WithQuantity(double q) const;
  // The account without its first `level` segments.
  std::string RestName(size_t level) const;
};

// The posting form shared by every endpoint that returns postings.
bool WriteJSON(json::Writer& w, const Posting& p);
bool WriteJSON(json::Writer& w, const std::vector<Posting>& postings);

// Schema of `postings`; the column list in table order.
const db::Table& Table();
inline constexpr const char* kColumns =
    "id, transaction_id, date, payee, account, commodity, quantity, amount";
// Reads a row selected with kColumns.
Posting FromRow(const db::Row& row);

void Migrate(db::Database& db);

// Replaces the whole table in one transaction; IDs become 1..N in list
// order and are written back into the records.
void UpsertAll(db::Database& db, std::vector<Posting>& postings);

}  // namespace movra::model::posting

namespace movra {
using model::posting::Posting;
}
