#include "scraper/stock/stock.h"

#include <fmt/format.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <utility>

#include "json/json.h"
#include "log/log.h"
#include "scraper/decode.h"
#include "scraper/http.h"
#include "utils/btree.h"

namespace movra::scraper::stock {
namespace {

constexpr const char* kYahooVariable = "MOVRA_YAHOO_URL";
constexpr const char* kYahooDefault = "https://query2.finance.yahoo.com";

// The parts of a chart answer that are read: the first result's bars and
// its first quote's closes, checked to be parallel.
struct Chart {
  std::vector<int64_t> timestamps;
  std::vector<std::optional<double>> closes;  // none for a bar without a close
  std::string currency;
  // The exchange's offset from UTC in seconds (meta "gmtoffset"), if given.
  std::optional<int64_t> gmtoffset;
};

// The bars with a close, one per timestamp (the later in the answer where
// one repeats), in ascending time. A bar without a close is a day the
// service has no price for, not a price of 0.
std::vector<std::pair<int64_t, double>> bars(const Chart& chart) {
  // Times 20, 10, 20 with closes 5, 6, 7 give (10, 6) and (20, 7). Indexing closes by the
  // timestamps' range relies on readChart, which rejects a chart with fewer closes than
  // timestamps.
  std::map<int64_t, double> byTime;
  for (size_t i = 0; i < chart.timestamps.size(); ++i)
    if (chart.closes[i]) byTime[chart.timestamps[i]] = *chart.closes[i];
  return {byTime.begin(), byTime.end()};
}

Result<Chart> readChart(const http::Response& response, const std::string& ticker) {
  using R = Result<Chart>;
  rapidjson::Document doc;
  auto parsed = decode::ParseBody(doc, response.Body, "the price chart of " + ticker);
  if (!parsed.ok() && !http::IsSuccess(response))
    return R::Fail(decode::StatusError("the price chart of " + ticker, response.Status) +
                   " and a body that is not JSON");
  MOVRA_TRY(parsed);
  auto fail = [&](const std::string& why) {
    return R::Fail("cannot decode the price chart of " + ticker + ": " + why);
  };

  const rapidjson::Value* chart = json::FindMember(doc, "chart");
  if (chart && !chart->IsObject() && !chart->IsNull()) return fail("\"chart\" is no object");
  rapidjson::Value empty(rapidjson::kObjectType);
  MOVRA_ASSIGN_OR_RETURN_WITH(
      auto results, decode::Array(chart && chart->IsObject() ? *chart : empty, "result"), fail);
  bool noResult = !results || results->Empty() || !(*results)[0].IsObject();
  if (noResult || !http::IsSuccess(response)) {
    // An unknown ticker is answered with an error object and no result.
    std::string why = noResult
                          ? "the service returned no result"
                          : "the service answered with status " + std::to_string(response.Status);
    if (chart && chart->IsObject())
      if (const auto* error = json::FindMember(*chart, "error"); error && error->IsObject())
        if (auto description = decode::Text(*error, "description");
            description.ok() && !description.value.empty())
          why += " (" + description.value + ")";
    return fail(why);
  }
  const rapidjson::Value& result = (*results)[0];

  Chart out;
  MOVRA_ASSIGN_OR_RETURN_WITH(auto timestamps, decode::Array(result, "timestamp"), fail);
  if (timestamps) {
    for (const auto& t : timestamps->GetArray()) {
      if (t.IsNull()) {
        out.timestamps.push_back(0);
      } else if (t.IsInt64()) {
        // Years 1 to 9999, the dates movra writes; far beyond them the
        // instant in microseconds overflows.
        if (t.GetInt64() < -62135596800 || t.GetInt64() > 253402300799)
          return fail(fmt::format("the timestamp {} is out of range", t.GetInt64()));
        out.timestamps.push_back(t.GetInt64());
      } else {
        return fail("a timestamp is no integer");
      }
    }
  }

  const rapidjson::Value* quote = nullptr;
  if (const auto* indicators = json::FindMember(result, "indicators")) {
    if (!indicators->IsObject() && !indicators->IsNull())
      return fail("\"indicators\" is no object");
    if (indicators->IsObject()) {
      MOVRA_ASSIGN_OR_RETURN_WITH(auto quotes, decode::Array(*indicators, "quote"), fail);
      if (quotes && !quotes->Empty()) quote = &(*quotes)[0];
    }
  }
  if (quote) {
    MOVRA_ASSIGN_OR_RETURN_WITH(auto closes, decode::Array(*quote, "close"), fail);
    if (closes) {
      for (const auto& c : closes->GetArray()) {
        if (c.IsNull()) {
          out.closes.push_back(std::nullopt);
        } else if (c.IsNumber()) {
          out.closes.push_back(c.GetDouble());
        } else {
          return fail("a close is no number");
        }
      }
    }
  }
  if (out.timestamps.empty()) return fail("the result holds no bars (no timestamps)");
  if (!quote) return fail("the result has bars but no quote");
  if (out.closes.size() < out.timestamps.size())
    return fail(
        fmt::format("{} bars but only {} closes", out.timestamps.size(), out.closes.size()));

  if (const auto* meta = json::FindMember(result, "meta"); meta && meta->IsObject()) {
    MOVRA_ASSIGN_OR_RETURN_WITH(auto currency, decode::Text(*meta, "currency"), fail);
    out.currency = std::move(currency);
    if (const auto* offset = json::FindMember(*meta, "gmtoffset"); offset && !offset->IsNull()) {
      // A day either way covers every zone there is.
      if (!offset->IsInt64() || std::abs(offset->GetInt64()) > 86400)
        return fail("\"gmtoffset\" is no offset in seconds");
      out.gmtoffset = offset->GetInt64();
    }
  }
  return R::Ok(std::move(out));
}

Result<Chart> getTicker(const std::string& ticker) {
  std::string url = http::BaseURL(kYahooVariable, kYahooDefault) + "/v8/finance/chart/" + ticker +
                    "?interval=1d&range=50y";
  MOVRA_ASSIGN_OR_RETURN(auto response, http::Get(url, {}, http::AnyStatus()));
  auto chart = readChart(response, ticker);
  if (chart.ok() && bars(chart.value).empty())
    return Result<Chart>::Fail("the price chart of " + ticker + " holds no close");
  return chart;
}

// A daily bar is stamped at the opening of its exchange (09:15 in Mumbai is
// 03:45 UTC), and its close belongs to that trading day: the bar is dated on
// the day, in the exchange's zone, at midnight UTC like the journal's dates,
// so that a posting on the day meets that day's close. Without the
// exchange's offset the day is taken in UTC, which is the trading day for the
// exchanges of India, Europe and America.
Time tradingDay(int64_t seconds, std::optional<int64_t> gmtoffset) {
  int64_t local = seconds + gmtoffset.value_or(0);
  int64_t day = local >= 0 ? local / 86400 : (local - 86399) / 86400;
  return Time::FromUnix(day * 86400);
}

}  // namespace

Result<std::vector<Price>> GetHistory(const std::string& ticker, const std::string& commodityName,
                                      const std::string& defaultCurrency) {
  using R = Result<std::vector<Price>>;
  log::Info("Fetching stock price history from Yahoo");
  auto chart = getTicker(ticker);
  if (!chart.ok())
    return decode::Named<std::vector<Price>>(*chart.error, "Yahoo", "the prices of " + ticker);

  bool convert = chart.value.currency != defaultCurrency;
  utils::BTree<ExchangePrice> rates;
  if (convert) {
    std::string exchangeTicker = fmt::format("{}{}=X", chart.value.currency, defaultCurrency);
    auto exchange = getTicker(exchangeTicker);
    if (!exchange.ok())
      return decode::Named<std::vector<Price>>(
          *exchange.error, "Yahoo",
          "the exchange rate " + exchangeTicker + " needed for " + ticker);
    std::vector<ExchangePrice> samples;
    for (auto [ts, close] : bars(exchange.value)) samples.push_back({ts, close});
    rates = utils::BTree<ExchangePrice>::FromItems(std::move(samples));
  }

  auto closes = bars(chart.value);
  std::vector<Price> prices;
  prices.reserve(closes.size());
  for (auto [ts, value] : closes) {
    // The latest rate at or before the bar; a bar before every rate gets the
    // empty sample, rate 0.
    if (convert) value *= utils::BTreeDescendFirstLessOrEqual(rates, ExchangePrice{ts, 0}).Close;
    Time day = tradingDay(ts, chart.value.gmtoffset);
    // Two bars of one day (the service adds the running day's as it trades):
    // the later is the day's close.
    if (!prices.empty() && prices.back().Date == day) prices.pop_back();
    Price p;
    p.Date = day;
    p.CommodityType = model::commodity::kStock;
    p.CommodityID = ticker;
    p.CommodityName = commodityName;
    p.Value = value;
    prices.push_back(std::move(p));
  }
  return R::Ok(std::move(prices));
}

}  // namespace movra::scraper::stock
