/*
 * Writes prices as JSON, alone or as an array, and forms the id under which a benchmark's prices
 * are stored. Each writer stops at the first call that fails and returns false, which leaves the
 * JSON unfinished.
 */
#include "model/price/price.h"

namespace movra::model::price {

bool WriteJSON(json::Writer& w, const Price& p) {
  return w.StartObject() && json::Key(w, "id") && w.Uint64(p.ID) && json::Key(w, "date") &&
         json::Time(w, p.Date) && json::Key(w, "commodity_type") &&
         json::String(w, p.CommodityType) && json::Key(w, "commodity_id") &&
         json::String(w, p.CommodityID) && json::Key(w, "commodity_name") &&
         json::String(w, p.CommodityName) && json::Key(w, "value") && w.Double(p.Value) &&
         w.EndObject();
}

bool WriteJSON(json::Writer& w, const std::vector<Price>& prices) {
  if (!w.StartArray()) return false;
  for (const auto& p : prices)
    if (!WriteJSON(w, p)) return false;
  return w.EndArray();
}

// Type "index" and code "ABC" give "index:ABC".
std::string BenchmarkID(std::string_view type, std::string_view code) {
  return std::string(type) + ":" + std::string(code);
}

}  // namespace movra::model::price
