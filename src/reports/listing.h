// The raw listings of the ledger pages: every posting, the postings grouped
// into transactions, and the price history of every commodity held.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "json/json.h"
#include "model/posting/posting.h"
#include "model/price/price.h"
#include "service/postings.h"
#include "snapshot/snapshot.h"
#include "utils/time.h"

namespace movra::reports {

// Both listings point into the posting snapshot they were taken from.
struct LedgerListing {
  std::shared_ptr<const service::PostingSnapshot> Snapshot;
  std::vector<uint32_t> Order;        // newest first, the posting query's Desc() order
  std::vector<double> MarketAmounts;  // of Order[i], valued at today's price
};

struct TransactionListing {
  std::shared_ptr<const service::PostingSnapshot> Snapshot;
  // The postings of transaction t are Postings[Starts[t], Starts[t + 1]), in
  // Desc() order and not valued; transactions by the date of their first
  // posting descending, then ID in descending byte order. A transaction's
  // ID, date and payee are those of its first posting.
  std::vector<uint32_t> Postings;
  std::vector<uint32_t> Starts{0};
};

struct PriceListing {
  std::map<std::string, std::vector<Price>> Prices;  // by commodity, newest price first
};

LedgerListing GetLedger(const snapshot::Snapshot& snapshot, const Time& now);
TransactionListing GetTransactions(const snapshot::Snapshot& snapshot, const Time& now);
// Every commodity of the postings except the default currency.
PriceListing GetPrices(const snapshot::Snapshot& snapshot, const Time& now);

// Large answers, written as text (handed to take piece by piece when given);
// false when a number is one JSON cannot carry.
bool WriteJSON(std::string& out, const LedgerListing& ledger, const json::Take& take = nullptr);
bool WriteJSON(std::string& out, const TransactionListing& transactions,
               const json::Take& take = nullptr);
bool WriteJSON(json::Writer& w, const PriceListing& prices);

}  // namespace movra::reports
