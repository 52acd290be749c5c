/*
 * Builds the ledger, transaction and price listings and writes them as JSON. The first two hold
 * indices into a shared posting snapshot instead of copies, and their writers append text
 * directly, resolving the indices as they go. Both go through appendPostings, which hands text
 * over after each posting when a receiver is given. The price listing owns its data and uses the
 * ordinary JSON writer.
 */
#include "reports/listing.h"

#include <algorithm>
#include <span>

#include "config/config.h"
#include "reports/postings.h"
#include "service/price.h"

namespace movra::reports {
namespace {

// The postings at the indices as a JSON array, market amounts from `market`
// in the same order (0 without it).
bool appendPostings(std::string& out, const std::vector<Posting>& postings,
                    std::span<const uint32_t> indices, const double* market, DateJSONCache& dates,
                    const json::Take& take) {
  // On failure the text is left cut off in the middle of the array, so a caller must not use it as
  // a complete answer.
  out += '[';
  for (size_t k = 0; k < indices.size(); ++k) {
    const Posting& p = postings[indices[k]];
    if (k > 0) out += ',';
    if (!AppendPostingJSON(out, p, market ? market[k] : 0, dates.Of(p.Date)) ||
        !json::HandOver(out, take))
      return false;
  }
  out += ']';
  return true;
}

}  // namespace

LedgerListing GetLedger(const snapshot::Snapshot& snapshot, const Time& now) {
  // Holding the shared pointer keeps the indices valid for as long as the listing exists, even if
  // the snapshot passed in is gone.
  LedgerListing ledger{snapshot.postings, {}, {}};
  const auto& postings = ledger.Snapshot->postings;
  const service::PriceCache& prices = *ledger.Snapshot->prices;
  ledger.Order.reserve(postings.size());
  ledger.MarketAmounts.reserve(postings.size());
  // Both vectors are filled in the same step, so MarketAmounts[k] belongs to the posting at
  // Order[k]; the writer depends on this pairing.
  service::ForEachDescending(postings, [&](size_t i) {
    ledger.Order.push_back(uint32_t(i));
    ledger.MarketAmounts.push_back(service::GetMarketPrice(prices, postings[i], now));
  });
  return ledger;
}

TransactionListing GetTransactions(const snapshot::Snapshot& snapshot, const Time&) {
  TransactionListing listing{snapshot.postings, {}, {0}};
  // The grouping is read from the posting snapshot and copied, so no posting is valued here and
  // the time is not needed.
  const service::ListingOrders& orders = service::OrdersOf(*listing.Snapshot);
  listing.Postings = orders.postings;
  listing.Starts = orders.starts;
  return listing;
}

PriceListing GetPrices(const snapshot::Snapshot& snapshot, const Time&) {
  PriceListing result;
  for (const auto& commodity : snapshot.postings->commodities)
    if (commodity != snapshot.config.DefaultCurrency())
      result.Prices[commodity] = service::GetAllPrices(*snapshot.prices, commodity);
  return result;
}

bool WriteJSON(std::string& out, const LedgerListing& ledger, const json::Take& take) {
  // Without a receiver the whole answer gathers in one string, so space for 256 bytes a posting is
  // set aside up front. With one, the text leaves in pieces.
  if (!take) out.reserve(out.size() + ledger.Order.size() * 256);
  out += "{\"postings\":";
  DateJSONCache dates;
  if (!appendPostings(out, ledger.Snapshot->postings, {ledger.Order.data(), ledger.Order.size()},
                      ledger.MarketAmounts.data(), dates, take))
    return false;
  out += '}';
  return true;
}

bool WriteJSON(std::string& out, const TransactionListing& transactions, const json::Take& take) {
  const auto& postings = transactions.Snapshot->postings;
  if (!take) out.reserve(out.size() + transactions.Postings.size() * 300);
  out += "{\"transactions\":[";
  DateJSONCache dates;
  // Starts has one more entry than there are transactions: {0, 2, 5} means two, with postings 0 to
  // 1 and 2 to 4. The initial {0} gives none.
  for (size_t t = 0; t + 1 < transactions.Starts.size(); ++t) {
    // Two lookups: Starts gives a place in Postings, and Postings gives the index in the snapshot.
    // Each transaction must have at least one posting.
    const Posting& head = postings[transactions.Postings[transactions.Starts[t]]];
    if (t > 0) out += ',';
    out += "{\"id\":";
    AppendJSONString(out, head.TransactionID);
    out += ",\"date\":";
    out += dates.Of(head.Date);
    out += ",\"payee\":";
    AppendJSONString(out, head.Payee);
    out += ",\"postings\":";
    std::span<const uint32_t> own(transactions.Postings.data() + transactions.Starts[t],
                                  transactions.Starts[t + 1] - transactions.Starts[t]);
    // No market amounts are passed, so they are written as 0.
    if (!appendPostings(out, postings, own, nullptr, dates, take)) return false;
    out += '}';
  }
  out += "]}";
  return true;
}

bool WriteJSON(json::Writer& w, const PriceListing& prices) {
  if (!(w.StartObject() && json::Key(w, "prices") && w.StartObject())) return false;
  for (const auto& [commodity, list] : prices.Prices)
    if (!(json::Key(w, commodity) && model::price::WriteJSON(w, list))) return false;
  return w.EndObject() && w.EndObject();
}

}  // namespace movra::reports
