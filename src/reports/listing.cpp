#include "reports/listing.h"

#include <algorithm>
#include <unordered_map>

#include "config/config.h"
#include "db/db.h"
#include "query/query.h"
#include "service/price.h"
#include "store/store.h"

namespace movra::reports {

LedgerListing GetLedger(store::Store& store, const Time& now) {
  return {service::PopulateMarketPrice(store, query::Query::Init(store.db()).Desc().All(), now)};
}

TransactionListing GetTransactions(store::Store& store, const Time&) {
  std::vector<Transaction> transactions;
  std::unordered_map<std::string, size_t> byID;
  for (auto& p : query::Query::Init(store.db()).Desc().All()) {
    auto [it, added] = byID.try_emplace(p.TransactionID, transactions.size());
    if (added) transactions.push_back({p.TransactionID, p.Date, p.Payee, {}});
    transactions[it->second].Postings.push_back(std::move(p));
  }
  std::sort(transactions.begin(), transactions.end(),
            [](const Transaction& a, const Transaction& b) { return a.ID > b.ID; });
  std::stable_sort(transactions.begin(), transactions.end(),
                   [](const Transaction& a, const Transaction& b) { return b.Date < a.Date; });
  return {std::move(transactions)};
}

PriceListing GetPrices(store::Store& store, const Time&) {
  std::vector<std::string> commodities;
  store.db().With([&](db::Conn& conn) {
    conn.Query("SELECT DISTINCT commodity FROM postings WHERE commodity != ?",
               {store.config().DefaultCurrency()},
               [&](const db::Row& r) { commodities.push_back(r.Text(0)); });
  });
  PriceListing result;
  for (const auto& commodity : commodities)
    result.Prices[commodity] = service::GetAllPrices(store, commodity);
  return result;
}

bool WriteJSON(json::Writer& w, const LedgerListing& ledger) {
  return w.StartObject() && json::Key(w, "postings") &&
         model::posting::WriteJSON(w, ledger.Postings) && w.EndObject();
}

bool WriteJSON(json::Writer& w, const Transaction& t) {
  return w.StartObject() && json::Key(w, "id") && json::String(w, t.ID) && json::Key(w, "date") &&
         json::Time(w, t.Date) && json::Key(w, "payee") && json::String(w, t.Payee) &&
         json::Key(w, "postings") && model::posting::WriteJSON(w, t.Postings) && w.EndObject();
}

bool WriteJSON(json::Writer& w, const TransactionListing& transactions) {
  if (!(w.StartObject() && json::Key(w, "transactions") && w.StartArray())) return false;
  for (const auto& t : transactions.Transactions)
    if (!WriteJSON(w, t)) return false;
  return w.EndArray() && w.EndObject();
}

bool WriteJSON(json::Writer& w, const PriceListing& prices) {
  if (!(w.StartObject() && json::Key(w, "prices") && w.StartObject())) return false;
  for (const auto& [commodity, list] : prices.Prices)
    if (!(json::Key(w, commodity) && model::price::WriteJSON(w, list))) return false;
  return w.EndObject() && w.EndObject();
}

}  // namespace movra::reports
