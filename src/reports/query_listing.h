// The listings of the ledger pages filtered by a query and answered a window
// at a time, with the totals of the whole filtered set; and the same sets
// whole, as the CSV the pages download.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "json/json.h"
#include "model/price/price.h"
#include "query/language.h"
#include "service/postings.h"
#include "snapshot/snapshot.h"
#include "utils/time.h"

namespace movra::reports {

// The rows [Offset, Offset + Limit) of a listing.
struct Slice {
  size_t Offset = 0;
  size_t Limit = 100;
};

// The query with the range of days added as a date term: from and to are
// days, both included.
query::Expression WithRange(query::Expression expression, const std::optional<Time>& from,
                            const std::optional<Time>& to);

// Sums over a set of postings.
struct Sums {
  double Amount = 0, MarketAmount = 0;
  struct Commodity {
    size_t Count = 0;
    double Quantity = 0, Amount = 0, MarketAmount = 0;
  };
  std::map<std::string, Commodity> Commodities;
};

// Sums postings of a snapshot by their places, each commodity's by its
// place among the snapshot's commodities.
class Summing {
 public:
  explicit Summing(const service::PostingSnapshot& snapshot);
  void Add(uint32_t posting, double market);
  Sums Done() const;

 private:
  const service::PostingSnapshot& snapshot_;
  Sums sums_;
  std::vector<Sums::Commodity> commodities_;
};

// Each posting's value at an instant, as service::GetMarketPrice gives it,
// with each commodity's price looked up once.
class Valuation {
 public:
  Valuation(const service::PostingSnapshot& snapshot, const Time& at);
  double Of(uint32_t posting) const;

 private:
  const service::PostingSnapshot& snapshot_;
  std::vector<std::optional<double>> unit_;  // by commodity; none: the amount
};

struct PostingsPage {
  std::shared_ptr<const service::PostingSnapshot> Snapshot;
  Slice Window;
  size_t Count = 0;
  Sums Totals;
  std::vector<uint32_t> Rows;  // the window, newest first
  std::vector<double> MarketAmounts;
};

struct TransactionsPage {
  std::shared_ptr<const service::PostingSnapshot> Snapshot;
  Slice Window;
  size_t Count = 0;          // transactions
  size_t PostingsCount = 0;  // their matching postings
  Sums Totals;               // of the matching postings
  struct Row {
    uint32_t Place;  // in the snapshot's transaction order
    std::vector<uint32_t> Matched;
  };
  std::vector<Row> Rows;
};

struct PricesPage {
  Slice Window;
  size_t Count = 0;
  std::vector<Price> Rows;
};

PostingsPage QueryPostings(const snapshot::Snapshot& snapshot, const query::Expression& expression,
                           const Slice& window, const Time& now);
TransactionsPage QueryTransactions(const snapshot::Snapshot& snapshot,
                                   const query::Expression& expression, const Slice& window,
                                   const Time& now);
PricesPage QueryPrices(const snapshot::Snapshot& snapshot, const query::Expression& expression,
                       const Slice& window);

// What the prices listing reads of a query.
inline constexpr query::Fields kPriceFields{.account = false,
                                            .payee = false,
                                            .commodity = true,
                                            .note = false,
                                            .bare = query::Field::Commodity};

bool WriteJSON(json::Writer& w, const Sums& totals);
bool WriteJSON(json::Writer& w, const PostingsPage& page);
bool WriteJSON(json::Writer& w, const TransactionsPage& page);
bool WriteJSON(json::Writer& w, const PricesPage& page);

// The whole filtered sets, in the listings' order, for the CSV downloads.
struct PostingsSet {
  std::shared_ptr<const service::PostingSnapshot> Snapshot;
  std::vector<uint32_t> Rows;
  std::vector<double> MarketAmounts;
};
struct TransactionsSet {
  std::shared_ptr<const service::PostingSnapshot> Snapshot;
  std::vector<uint32_t> Places;
};
PostingsSet AllPostings(const snapshot::Snapshot& snapshot, const query::Expression& expression,
                        const Time& now);
TransactionsSet AllTransactions(const snapshot::Snapshot& snapshot,
                                const query::Expression& expression);
std::vector<Price> AllPrices(const snapshot::Snapshot& snapshot,
                             const query::Expression& expression);

// CSV text with a byte-order mark and CRLF line ends, handed to take piece by
// piece; false when take refused a piece.
bool WriteCSV(const PostingsSet& set, const json::Take& take);
bool WriteCSV(const TransactionsSet& set, const json::Take& take);
bool WriteCSV(const std::vector<Price>& prices, const json::Take& take);

}  // namespace movra::reports
