// The raw listings of the ledger pages: every posting, the postings grouped
// into transactions, and the price history of every commodity held.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "json/json.h"
#include "model/posting/posting.h"
#include "model/price/price.h"
#include "utils/time.h"

namespace movra::store {
class Store;
}

namespace movra::reports {

struct LedgerListing {
  std::vector<Posting> Postings;  // newest first, each valued at today's price
};

struct Transaction {
  std::string ID;
  Time Date;
  std::string Payee;
  std::vector<Posting> Postings;  // in query order, not valued
};

struct TransactionListing {
  std::vector<Transaction> Transactions;  // by date descending, then ID in descending byte order
};

struct PriceListing {
  std::map<std::string, std::vector<Price>> Prices;  // by commodity, newest price first
};

LedgerListing GetLedger(store::Store& store, const Time& now);
TransactionListing GetTransactions(store::Store& store, const Time& now);
// Every commodity of the postings except the default currency.
PriceListing GetPrices(store::Store& store, const Time& now);

bool WriteJSON(json::Writer& w, const LedgerListing& ledger);
bool WriteJSON(json::Writer& w, const Transaction& transaction);
bool WriteJSON(json::Writer& w, const TransactionListing& transactions);
bool WriteJSON(json::Writer& w, const PriceListing& prices);

}  // namespace movra::reports
