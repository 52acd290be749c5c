/*
 * Fetches the NPS scheme directory and the price history of one scheme from Lumora and converts
 * the JSON into model records. Both public functions run a helper that calls fetchData for the
 * download and the check of the "data" list, then walks the elements. The first bad element ends
 * the fetch with an error, so a caller gets a full list or none.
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
  // The base address is resolved first, so a missing setting fails before any request is made.
  MOVRA_ASSIGN_OR_RETURN(auto base, lumora::BaseURL());
  MOVRA_ASSIGN_OR_RETURN(auto response, http::Get(base + path, {}, http::AnyStatus()));
  MOVRA_TRY(decode::Parse(doc, response, what));
  return decode::Data(doc);
}

Result<std::vector<Scheme>> fetchSchemes() {
  using R = Result<std::vector<Scheme>>;
  // The document lives here and not in fetchData because the returned pointer refers to values it
  // owns; it must outlive the loop below.
  rapidjson::Document doc;
  MOVRA_ASSIGN_OR_RETURN(auto data, fetchData(doc, "/api/schemes.json", "the NPS scheme list"));

  std::vector<Scheme> schemes;
  for (const auto& element : data->GetArray()) {
    MOVRA_TRY(decode::Element(element, "data"));
    Scheme s;
    // Pairs each text member of s with its JSON key, so a further text field needs only another
    // pair.
    for (auto [field, name] :
         {std::pair{&s.SchemeID, "id"}, {&s.SchemeName, "name"}, {&s.PFMName, "pfm_name"}}) {
      MOVRA_ASSIGN_OR_RETURN(auto text, decode::Text(element, name));
      *field = std::move(text);
    }
    schemes.push_back(std::move(s));
  }
  return R::Ok(std::move(schemes));
}

Result<std::vector<Price>> fetchNav(const std::string& schemeCode,
                                    const std::string& commodityName) {
  using R = Result<std::vector<Price>>;
  rapidjson::Document doc;
  MOVRA_ASSIGN_OR_RETURN(auto data, fetchData(doc, "/api/schemes/" + schemeCode + "/nav.json",
                                              "the NAV history of NPS scheme " + schemeCode));

  std::vector<Price> prices;
  prices.reserve(data->Size());
  for (const auto& element : data->GetArray()) {
    MOVRA_TRY(decode::Element(element, "data"));
    MOVRA_ASSIGN_OR_RETURN(auto date, decode::Text(element, "date"));
    // The value is read as a number here, whereas the mutual fund service sends it as text that
    // has to be parsed.
    MOVRA_ASSIGN_OR_RETURN(auto nav, decode::Number(element, "nav"));
    // Dates arrive year first, so ParseDay reads them without the reordering that mutual fund
    // dates need.
    auto day = timetext::ParseDay(date, '-');
    if (!day)
      return R::Fail("cannot parse the NAV date \"" + date + "\" of NPS scheme " + schemeCode +
                     ": expected year-month-day such as 2023-04-01");
    Price p;
    p.Date = *day;
    p.CommodityType = model::commodity::kNPS;
    p.CommodityID = schemeCode;
    p.CommodityName = commodityName;
    p.Value = nav;
    prices.push_back(std::move(p));
  }
  return R::Ok(std::move(prices));
}

}  // namespace

Result<std::vector<Scheme>> GetSchemes() {
  log::Info("Fetching NPS scheme list from Lumora");
  return decode::Named(fetchSchemes(), "Lumora", "the NPS scheme list");
}

// The scheme code ends up in the request path, in each price's CommodityID and in the error texts;
// the commodity name is only copied into the prices.
Result<std::vector<Price>> GetNav(const std::string& schemeCode, const std::string& commodityName) {
  log::Info("Fetching NPS Fund nav from Lumora");
  return decode::Named(fetchNav(schemeCode, commodityName), "Lumora",
                       "the NAV history of NPS scheme " + schemeCode);
}

}  // namespace movra::scraper::nps
