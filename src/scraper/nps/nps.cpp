/*
 * Turns two Lumora endpoints, the NPS scheme directory and the NAV history of one scheme, into
 * model values. Both public calls log, run a private fetcher and pass its outcome through
 * decode::Named with the names of the service and the data. The fetchers share fetchData for the
 * download and the parsing, then check the elements one by one. The first bad element fails the
 * whole call, so a caller gets a full list or an error, not a part.
 */
#include "scraper/nps/nps.h"

#include "log/log.h"
#include "scraper/decode.h"
#include "scraper/http.h"
#include "scraper/lumora.h"

namespace movra::scraper::nps {
namespace {

using model::nps::scheme::Scheme;

// Fetches a Lumora path and hands back the elements of its "data" list,
// which must be there and hold something.
Result<const rapidjson::Value*> fetchData(rapidjson::Document& doc, const std::string& path,
                                          const std::string& what) {
  using R = Result<const rapidjson::Value*>;
  auto base = lumora::BaseURL();
  if (!base.ok()) return R::Fail(base.message());
  // An error status is let through here, so that decode::Parse gets to see the response instead of
  // the fetch failing first.
  auto response = http::Get(base.value + path, {}, http::AnyStatus());
  if (!response.ok()) return R::Fail(response.message());
  auto parsed = decode::Parse(doc, response.value, what);
  if (!parsed.ok()) return R::Fail(parsed.message());
  // The pointer leads into doc, so the caller's document must outlive each use of the list.
  return decode::Data(doc);
}

Result<std::vector<Scheme>> fetchSchemes() {
  using R = Result<std::vector<Scheme>>;
  rapidjson::Document doc;
  auto data = fetchData(doc, "/api/schemes.json", "the NPS scheme list");
  if (!data.ok()) return R::Fail(data.message());

  std::vector<Scheme> schemes;
  for (const auto& element : data.value->GetArray()) {
    auto isObject = decode::Element(element, "data");
    if (!isObject.ok()) return R::Fail(isObject.message());
    Scheme s;
    // Pairs each target field with its JSON name, so the three texts share one check and one error
    // path.
    for (auto [field, name] :
         {std::pair{&s.SchemeID, "id"}, {&s.SchemeName, "name"}, {&s.PFMName, "pfm_name"}}) {
      auto text = decode::Text(element, name);
      if (!text.ok()) return R::Fail(text.message());
      *field = std::move(text.value);
    }
    schemes.push_back(std::move(s));
  }
  return R::Ok(std::move(schemes));
}

Result<std::vector<Price>> fetchNav(const std::string& schemeCode,
                                    const std::string& commodityName) {
  using R = Result<std::vector<Price>>;
  rapidjson::Document doc;
  auto data = fetchData(doc, "/api/schemes/" + schemeCode + "/nav.json",
                        "the NAV history of NPS scheme " + schemeCode);
  if (!data.ok()) return R::Fail(data.message());

  std::vector<Price> prices;
  prices.reserve(data.value->Size());
  for (const auto& element : data.value->GetArray()) {
    auto isObject = decode::Element(element, "data");
    if (!isObject.ok()) return R::Fail(isObject.message());
    auto date = decode::Text(element, "date");
    if (!date.ok()) return R::Fail(date.message());
    auto nav = decode::Number(element, "nav");
    if (!nav.ok()) return R::Fail(nav.message());
    auto day = timetext::ParseDay(date.value, '-');
    // Text that is no date ends the fetch; skipping the element would leave a silent gap in the
    // history.
    if (!day)
      return R::Fail("cannot parse the NAV date \"" + date.value + "\" of NPS scheme " +
                     schemeCode + ": expected year-month-day such as 2023-04-01");
    Price p;
    p.Date = *day;
    p.CommodityType = model::commodity::kNPS;
    // The ID is the code the history was asked for, and the name is the caller's; neither is read
    // from the answer.
    p.CommodityID = schemeCode;
    p.CommodityName = commodityName;
    p.Value = nav.value;
    prices.push_back(std::move(p));
  }
  return R::Ok(std::move(prices));
}

}  // namespace

Result<std::vector<Scheme>> GetSchemes() {
  log::Info("Fetching NPS scheme list from Lumora");
  return decode::Named(fetchSchemes(), "Lumora", "the NPS scheme list");
}

Result<std::vector<Price>> GetNav(const std::string& schemeCode, const std::string& commodityName) {
  log::Info("Fetching NPS Fund nav from Lumora");
  return decode::Named(fetchNav(schemeCode, commodityName), "Lumora",
                       "the NAV history of NPS scheme " + schemeCode);
}

}  // namespace movra::scraper::nps
