#include "model/posting/posting.h"

#include "db/db.h"
#include "log/log.h"
#include "utils/error.h"

namespace movra::model::posting {

void Posting::AddQuantity(double q) {
  double price = Amount / Quantity;
  Quantity += q;
  Amount = Quantity * price;
}

Posting Posting::WithQuantity(double q) const {
  Posting copy = *this;
  copy.Quantity = q;
  copy.Amount = q * (Amount / Quantity);
  return copy;
}

std::string Posting::RestName(size_t level) const {
  std::string rest;
  size_t segment = 0, start = 0;
  while (start <= Account.size()) {
    size_t colon = Account.find(':', start);
    if (colon == std::string::npos) colon = Account.size();
    if (segment >= level) {
      if (segment > level) rest += ':';
      rest.append(Account, start, colon - start);
    }
    start = colon + 1;
    ++segment;
  }
  return rest;
}

bool WriteJSON(json::Writer& w, const Posting& p) {
  return w.StartObject() && json::Key(w, "id") && w.Uint64(p.ID) &&
         json::Key(w, "transaction_id") && json::String(w, p.TransactionID) &&
         json::Key(w, "date") && json::Time(w, p.Date) && json::Key(w, "payee") &&
         json::String(w, p.Payee) && json::Key(w, "account") && json::String(w, p.Account) &&
         json::Key(w, "commodity") && json::String(w, p.Commodity) && json::Key(w, "quantity") &&
         w.Double(p.Quantity) && json::Key(w, "amount") && w.Double(p.Amount) &&
         json::Key(w, "market_amount") && w.Double(p.MarketAmount) && w.EndObject();
}

bool WriteJSON(json::Writer& w, const std::vector<Posting>& postings) {
  if (!w.StartArray()) return false;
  for (const auto& p : postings)
    if (!WriteJSON(w, p)) return false;
  return w.EndArray();
}

const db::Table& Table() {
  static const db::Table table{"postings",
                               {{"id", "integer", true},
                                {"transaction_id", "text"},
                                {"date", "datetime"},
                                {"payee", "text"},
                                {"account", "text"},
                                {"commodity", "text"},
                                {"quantity", "real"},
                                {"amount", "real"}},
                               {}};
  return table;
}

Posting FromRow(const db::Row& r) {
  Posting p;
  p.ID = uint64_t(r.Int(0));
  p.TransactionID = r.Text(1);
  p.Date = r.Timestamp(2);
  p.Payee = r.Text(3);
  p.Account = r.Text(4);
  p.Commodity = r.Text(5);
  p.Quantity = r.Double(6);
  p.Amount = r.Double(7);
  return p;
}

void Migrate(db::Database& db) { db.Migrate(Table()); }

void UpsertAll(db::Database& db, std::vector<Posting>& postings) {
  db.Transaction([&](db::Conn& conn) {
    conn.Exec("DELETE FROM postings");
    auto insert = conn.Prepare(
        "INSERT INTO postings (transaction_id, date, payee, account, "
        "commodity, quantity, amount) VALUES (?,?,?,?,?,?,?)");
    // Postings come in runs of one date; formatting each date once keeps
    // the refill of a large journal a small part of the sync.
    Time lastDate;
    std::string dateText;
    for (auto& p : postings) {
      if (dateText.empty() || !(p.Date == lastDate) ||
          p.Date.offsetMinutes() != lastDate.offsetMinutes()) {
        dateText = timetext::FormatStored(p.Date);
        lastDate = p.Date;
      }
      insert.Bind(1, p.TransactionID)
          .Bind(2, dateText)
          .Bind(3, p.Payee)
          .Bind(4, p.Account)
          .Bind(5, p.Commodity)
          .Bind(6, p.Quantity)
          .Bind(7, p.Amount)
          .Run();
      p.ID = uint64_t(conn.LastInsertId());
    }
  });
}

}  // namespace movra::model::posting
