/*
 * Writes a holding as one JSON object with a fixed key order. The calls are chained with &&, so
 * the first one that fails stops the rest and makes the result false; the output may then hold an
 * unfinished object.
 */
#include "model/portfolio/portfolio.h"

namespace movra::model::portfolio {

bool WriteJSON(json::Writer& w, const Portfolio& p) {
  return w.StartObject() && json::Key(w, "id") && w.Uint64(p.ID) &&
         json::Key(w, "commodity_type") && json::String(w, p.CommodityType) &&
         json::Key(w, "parent_commodity_id") && json::String(w, p.ParentCommodityID) &&
         json::Key(w, "security_id") && json::String(w, p.SecurityID) &&
         json::Key(w, "security_name") && json::String(w, p.SecurityName) &&
         json::Key(w, "security_type") && json::String(w, p.SecurityType) &&
         json::Key(w, "security_rating") && json::String(w, p.SecurityRating) &&
         json::Key(w, "security_industry") && json::String(w, p.SecurityIndustry) &&
         json::Key(w, "percentage") && w.Double(p.Percentage) && w.EndObject();
}

}  // namespace movra::model::portfolio
