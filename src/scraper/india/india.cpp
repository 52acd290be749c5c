/*
 * Fetches the cost inflation index as one request and turns each element of the answer's list into
 * a table row. The first failing step ends the work, so a caller gets the full table or an error
 * and never part of it.
 */
#include "scraper/india/india.h"

#include "log/log.h"
#include "scraper/decode.h"
#include "scraper/http.h"
#include "scraper/lumora.h"

namespace movra::scraper::india {

namespace {

Result<std::vector<model::cii::CII>> fetchIndex() {
  using R = Result<std::vector<model::cii::CII>>;
  auto base = lumora::BaseURL();
  if (!base.ok()) return R::Fail(base.message());
  // Any status is accepted here because decode::Parse turns a failed one into an error that names
  // the index.
  auto response = http::Get(base.value + "/api/cii/v2.json", {}, http::AnyStatus());
  if (!response.ok()) return R::Fail(response.message());

  rapidjson::Document doc;
  auto parsed = decode::Parse(doc, response.value, "the cost inflation index");
  if (!parsed.ok()) return R::Fail(parsed.message());
  // An empty table would leave every indexed gain without its index.
  auto data = decode::Data(doc);
  if (!data.ok()) return R::Fail(data.message());

  std::vector<model::cii::CII> ciis;
  for (const auto& element : data.value->GetArray()) {
    auto isObject = decode::Element(element, "data");
    if (!isObject.ok()) return R::Fail(isObject.message());
    auto year = decode::Text(element, "financial_year");
    if (!year.ok()) return R::Fail(year.message());
    // An absent or null index reads as 0 and is stored as such; only a wrong type fails.
    auto index = decode::Unsigned(element, "cost_inflation_index");
    if (!index.ok()) return R::Fail(index.message());
    ciis.push_back({0, std::move(year.value), index.value});
  }
  return R::Ok(std::move(ciis));
}

}  // namespace

Result<std::vector<model::cii::CII>> GetCostInflationIndex() {
  log::Info("Fetching Cost Inflation Index from Lumora");
  return decode::Named(fetchIndex(), "Lumora", "the cost inflation index");
}

}  // namespace movra::scraper::india
