/*
 * Fetches three kinds of mutual fund data from three services: the scheme directory as CSV, a
 * scheme's price history as JSON, and a scheme's holdings through an SQL query posted to Lumora.
 * Each public function logs the request, runs its fetch helper and passes the result through
 * decode::Named with the source and the subject. The helpers build the address from a setting,
 * download, check the answer's shape and convert it row by row. The first failure ends the fetch
 * with an error, so no partial list is returned. Nothing is kept between calls.
 */
#include "scraper/mutualfund/mutualfund.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "log/log.h"
#include "scraper/csv.h"
#include "scraper/decode.h"
#include "scraper/http.h"
#include "scraper/lumora.h"

namespace movra::scraper::mutualfund {
namespace {

using model::mutualfund::scheme::Scheme;
using model::portfolio::Portfolio;

constexpr const char* kAMFIVariable = "MOVRA_AMFI_URL";
constexpr const char* kAMFIDefault = "https://portal.amfiindia.com";
constexpr const char* kNavVariable = "MOVRA_MFNAV_URL";
constexpr const char* kNavDefault = "https://api.mfapi.in";
constexpr const char* kLumoraUserVariable = "MOVRA_LUMORA_USER";
constexpr const char* kLumoraUserDefault = "movra";
// The row loop in fetchSchemes reads columns 0 to 5, so reading a further column there means
// raising this number. A header with more columns than this passes, and the extra ones are
// ignored.
constexpr size_t kSchemeFields = 6;

// This is a fmt format string: the single {} takes the scheme code, and any literal brace added to
// the SQL would have to be doubled. The left join keeps a holding whose ISIN has no security row;
// its name then falls back to p.name. A scheme in an excluded category gives no rows, which
// fetchPortfolio accepts. The categories are compared as exact text, so the two spaces in "Other
// ETFs" matter.
constexpr const char kPortfolioQuery[] = R"(
SELECT coalesce(nullIf(i.issuer, ''), nullIf(i.name, ''), p.name) as name,
       p.isin as isin,
       p.percentage_to_nav as percentage_to_nav,
       nullIf(i.type, '') as type,
       nullIf(i.rating, '') as rating,
       nullIf(i.industry, '') as industry
FROM latest_portfolio p
JOIN scheme s ON p.fund_id = s.fund_id
LEFT JOIN security i ON p.isin = i.isin
WHERE s.code = {}
      AND s.category not in ('Hybrid Scheme - Arbitrage Fund', 'Other Scheme - FoF Overseas', 'Other Scheme - Other  ETFs', 'Other Scheme - FoF Domestic')
      AND p.percentage_to_nav > 0
)";

// Unlike std::isdigit this does not depend on the locale and is defined for negative char values.
// Being a plain function, it can also be handed to std::all_of by name.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly width digits; a sign or a space fails. The caller must make sure that from + width
// lies within s, as there is no bounds check here. On failure out may hold the digits read so far.
bool readNumber(std::string_view s, size_t from, size_t width, int& out) {
  out = 0;
  for (size_t i = from; i < from + width; ++i) {
    if (!isDigit(s[i])) return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

// Day, month and year with dashes, two-digit day and month: 31-03-2023.
std::optional<Time> parseNavDate(std::string_view s) {
  // These are set by readNumber inside the condition below. The length test has to come first
  // there, because it keeps the fixed positions in range. "31-03-2023" gives 31, 3 and 2023 and is
  // rebuilt as "2023-03-31"; "1-3-2023" has 8 characters and is refused.
  int d, m, y;
  if (s.size() != 10 || !readNumber(s, 0, 2, d) || s[2] != '-' || !readNumber(s, 3, 2, m) ||
      s[5] != '-' || !readNumber(s, 6, 4, y))
    return std::nullopt;
  // Reusing the year-first reader keeps the calendar check in one place.
  return timetext::ParseDay(fmt::format("{:04}-{:02}-{:02}", y, m, d), '-');
}

// Accepts a finite decimal that fills the whole text, so "12.5" passes while "12.5x" and an empty
// text give nullopt.
std::optional<double> parseNav(std::string_view s) {
  // std::from_chars takes a leading minus but no leading plus, so "+12.5" would fail without this.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double value = 0;
  // from_chars stops quietly at the first character it cannot use, hence the comparison of end
  // with the end of the text. It also reads "inf" and "nan" as numbers, which the isfinite test
  // turns away.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

Result<std::vector<Scheme>> fetchSchemes() {
  using R = Result<std::vector<Scheme>>;
  std::string url = http::BaseURL(kAMFIVariable, kAMFIDefault) + "/DownloadSchemeData_Po.aspx?mf=0";
  MOVRA_ASSIGN_OR_RETURN(auto response, http::Get(url, {}, http::AnyStatus()));

  // The request accepts any status and CSV has no shape that an error page must break, so the
  // status is tested before the body is read as records.
  if (!http::IsSuccess(response))
    return R::Fail(decode::StatusError("the AMFI scheme list", response.Status));
  auto records = csv::ReadAll(response.Body);
  if (!records.ok()) return R::Fail("cannot read the AMFI scheme list: " + records.message());
  // An empty answer is a failed download, not an empty directory: storing it
  // would wipe the directory the search relies on.
  if (records.value.empty()) return R::Fail("the AMFI scheme list is empty (no header line)");
  // The header line counts as a record, so one record means no schemes.
  if (records.value.size() == 1)
    return R::Fail("the AMFI scheme list holds its header line and no scheme");
  if (records.value.front().size() < kSchemeFields)
    return R::Fail(fmt::format("the AMFI scheme list has {} columns; at least {} are needed",
                               records.value.front().size(), kSchemeFields));

  std::vector<Scheme> schemes;
  // At least two records are present here, so the subtraction cannot wrap around.
  schemes.reserve(records.value.size() - 1);
  for (size_t i = 1; i < records.value.size(); ++i) {
    // The reference is not const because the strings are moved out of the record, which is not
    // read again. Fields go by position, so the assignments must follow the column order of the
    // download.
    auto& r = records.value[i];
    Scheme s;
    s.AMC = std::move(r[0]);
    s.Code = std::move(r[1]);
    s.Name = std::move(r[2]);
    s.Type = std::move(r[3]);
    s.Category = std::move(r[4]);
    s.NAVName = std::move(r[5]);
    schemes.push_back(std::move(s));
  }
  return R::Ok(std::move(schemes));
}

// Prices keep the order of the answer; nothing is sorted or merged here. One unreadable date or
// value fails the whole history, with the offending text in the message.
Result<std::vector<Price>> fetchNav(const std::string& base, const std::string& schemeCode,
                                    const std::string& commodityName) {
  using R = Result<std::vector<Price>>;
  MOVRA_ASSIGN_OR_RETURN(auto response,
                         http::Get(base + "/mf/" + schemeCode, {}, http::AnyStatus()));

  rapidjson::Document doc;
  MOVRA_TRY(decode::Parse(doc, response, "the NAV history of scheme " + schemeCode));
  // The service answers an unknown code with an empty list.
  auto data = decode::Data(doc);
  if (!data.ok())
    return R::Fail(data.message() + " (check that " + schemeCode +
                   " is the scheme's AMFI code in the configuration)");

  std::vector<Price> prices;
  prices.reserve(data.value->Size());
  for (const auto& element : data.value->GetArray()) {
    MOVRA_TRY(decode::Element(element, "data"));
    MOVRA_ASSIGN_OR_RETURN(auto date, decode::Text(element, "date"));
    MOVRA_ASSIGN_OR_RETURN(auto nav, decode::Text(element, "nav"));

    auto day = parseNavDate(date);
    if (!day)
      return R::Fail(
          fmt::format("cannot parse the NAV date \"{}\" of scheme {}: expected "
                      "day-month-year such as 31-03-2023",
                      date, schemeCode));
    auto value = parseNav(nav);
    if (!value)
      return R::Fail(
          fmt::format("cannot parse the NAV \"{}\" of scheme {} as a number", nav, schemeCode));
    Price p;
    p.Date = *day;
    p.CommodityType = model::commodity::kMutualFund;
    p.CommodityID = schemeCode;
    p.CommodityName = commodityName;
    p.Value = *value;
    prices.push_back(std::move(p));
  }
  return R::Ok(std::move(prices));
}

Result<std::vector<Portfolio>> fetchPortfolio(const std::string& schemeCode) {
  using R = Result<std::vector<Portfolio>>;
  // The code becomes part of the query text, so nothing but digits may pass.
  if (schemeCode.empty() || !std::all_of(schemeCode.begin(), schemeCode.end(), isDigit))
    return R::Fail("the scheme code \"" + schemeCode +
                   "\" is not a plain number; a mutual fund's code is its AMFI scheme code");
  MOVRA_ASSIGN_OR_RETURN(auto base, lumora::BaseURL());

  // Starts from the any-status options so that the credentials are added to them. The user falls
  // back to the default when the variable is unset or empty.
  http::Options options = http::AnyStatus();
  options.BasicUser = http::Setting(kLumoraUserVariable, kLumoraUserDefault);
  // The SQL travels as the plain-text request body. It names no output format itself, so the
  // address asks for the JSON that decode::Parse needs.
  MOVRA_ASSIGN_OR_RETURN(auto response, http::Post(base + "/?default_format=JSON",
                                                   fmt::format(kPortfolioQuery, schemeCode),
                                                   {{"Content-Type", "text/plain"}}, options));

  rapidjson::Document doc;
  MOVRA_TRY(decode::Parse(doc, response, "the portfolio of scheme " + schemeCode));
  // Funds of some categories disclose no holdings: an empty list is an answer.
  MOVRA_ASSIGN_OR_RETURN(auto data, decode::Data(doc, true));

  std::vector<Portfolio> holdings;
  for (const auto& row : data->GetArray()) {
    MOVRA_TRY(decode::Element(row, "data"));
    Portfolio p;
    p.CommodityType = model::commodity::kMutualFund;
    p.ParentCommodityID = schemeCode;
    // Pairs each text member with its column alias in kPortfolioQuery; an alias renamed there must
    // be renamed here too. The pointers refer to this iteration's p, which is moved away only
    // after the loop.
    for (auto [field, name] : {std::pair{&p.SecurityName, "name"},
                               {&p.SecurityID, "isin"},
                               {&p.SecurityType, "type"},
                               {&p.SecurityRating, "rating"},
                               {&p.SecurityIndustry, "industry"}}) {
      MOVRA_ASSIGN_OR_RETURN(auto text, decode::Text(row, name));
      *field = std::move(text);
    }
    MOVRA_ASSIGN_OR_RETURN(auto percentage, decode::Number(row, "percentage_to_nav"));
    p.Percentage = percentage;
    holdings.push_back(std::move(p));
  }
  return R::Ok(std::move(holdings));
}

}  // namespace

Result<std::vector<Scheme>> GetSchemes() {
  log::Info("Fetching Mutual Fund Scheme list from AMFI Website");
  return decode::Named(fetchSchemes(), "AMFI", "the scheme list");
}

// The host in the log line and in the result's label is taken from the base address in use, so an
// overridden setting shows up in both.
Result<std::vector<Price>> GetNav(const std::string& schemeCode, const std::string& commodityName) {
  std::string base = http::BaseURL(kNavVariable, kNavDefault);
  std::string host = http::HostName(base);
  log::Info("Fetching Mutual Fund nav from " + host);
  return decode::Named(fetchNav(base, schemeCode, commodityName), host,
                       "the NAV history of scheme " + schemeCode);
}

// The commodity name is left unnamed because the holdings do not carry it; they refer to the fund
// through ParentCommodityID, which is the scheme code.
Result<std::vector<Portfolio>> GetPortfolio(const std::string& schemeCode, const std::string&) {
  log::Info("Fetching Mutual Fund portfolio from Lumora");
  return decode::Named(fetchPortfolio(schemeCode), "Lumora",
                       "the portfolio of scheme " + schemeCode);
}

}  // namespace movra::scraper::mutualfund
