/*
 * Downloads the cost inflation index table as JSON, turns each element of its "data" list into a
 * record of year and index, and passes the result through decode::Named with the names of the
 * service and the table.
 */
#include "scraper/india/india.h"

#include "log/log.h"
#include "scraper/decode.h"
#include "scraper/http.h"
#include "scraper/lumora.h"

namespace movra::scraper::india {

namespace {

// One malformed row ends the whole fetch with an error, so a caller gets the full table or
// nothing.
Result<std::vector<model::cii::CII>> fetchIndex() {
  using R = Result<std::vector<model::cii::CII>>;
  MOVRA_ASSIGN_OR_RETURN(auto base, lumora::BaseURL());
  MOVRA_ASSIGN_OR_RETURN(auto response,
                         http::Get(base + "/api/cii/v2.json", {}, http::AnyStatus()));

  rapidjson::Document doc;
  MOVRA_TRY(decode::Parse(doc, response, "the cost inflation index"));
  // An empty table would leave every indexed gain without its index.
  MOVRA_ASSIGN_OR_RETURN(auto data, decode::Data(doc));

  std::vector<model::cii::CII> ciis;
  for (const auto& element : data->GetArray()) {
    MOVRA_TRY(decode::Element(element, "data"));
    MOVRA_ASSIGN_OR_RETURN(auto year, decode::Text(element, "financial_year"));
    MOVRA_ASSIGN_OR_RETURN(auto index, decode::Unsigned(element, "cost_inflation_index"));
    // The leading 0 fills the record's first member, for which the answer supplies nothing.
    ciis.push_back({0, std::move(year), index});
  }
  return R::Ok(std::move(ciis));
}

}  // namespace

Result<std::vector<model::cii::CII>> GetCostInflationIndex() {
  log::Info("Fetching Cost Inflation Index from Lumora");
  return decode::Named(fetchIndex(), "Lumora", "the cost inflation index");
}

}  // namespace movra::scraper::india
