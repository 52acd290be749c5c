/*
 * Works out changed quantities at an unchanged unit price, cuts leading account segments and
 * writes postings as JSON, stopping at the first failed write.
 */
#include "model/posting/posting.h"

namespace movra::model::posting {

void Posting::AddQuantity(double q) {
  // Taken before Quantity changes: 10 units for 200 give 20 each, so adding -4 leaves 6 units for
  // 120.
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
  // Includes the end position, so an empty last segment counts too. With level 1, Assets:Bank:Cash
  // gives Bank:Cash; a level past the last segment gives an empty text.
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

}  // namespace movra::model::posting
