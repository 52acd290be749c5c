/*
 * Builds one date-ordered price tree per commodity and per benchmark, then answers valuations by
 * finding the latest price not after a day. Stored prices take precedence: a commodity's postings
 * supply prices only when it has no stored row. The lookups differ when a commodity has no tree:
 * GetUnitPrice and GetAllPrices throw, while GetMarketPrice logs the posting and falls back to its
 * amount. The text helpers serve that log line.
 */
#include "service/price.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "log/log.h"
#include "utils/error.h"

namespace movra::service {

PriceCache BuildPriceCache(std::vector<Price> prices, const std::vector<Posting>& postings,
                           const std::string& currency) {
  std::unordered_map<std::string, std::vector<Price>> fetched;
  std::unordered_map<std::string, std::vector<Price>> derived;
  std::unordered_map<std::string, std::vector<Price>> benchmarks;
  for (auto& p : prices) {
    // Benchmarks are kept by ID in a map of their own, so a benchmark row never counts as a
    // commodity's stored price and does not stop prices being derived from postings.
    if (p.CommodityType == model::price::kBenchmarkType)
      benchmarks[p.CommodityID].push_back(std::move(p));
    else
      fetched[p.CommodityName].push_back(std::move(p));
  }
  // By id, so that of two postings of one instant the later gives the price.
  std::vector<const Posting*> byID;
  // Commodities with stored prices are left out here, so fetched and derived share no name and the
  // emplace calls below cannot drop a list.
  byID.reserve(postings.size());
  for (const auto& p : postings)
    if (p.Commodity != currency && !fetched.count(p.Commodity)) byID.push_back(&p);
  std::sort(byID.begin(), byID.end(),
            [](const Posting* a, const Posting* b) { return a->ID < b->ID; });
  for (const Posting* p : byID) {
    // The group is created before the quantity is checked. A commodity with only zero-quantity
    // postings therefore still gets an entry, and GetMarketPrice values it at its amount without
    // logging.
    auto& group = derived[p->Commodity];
    // A posting without units says nothing about the unit price; its
    // quotient would put NaN or an infinity into every value.
    if (p->Quantity == 0) continue;
    Price price;
    price.Date = p->Date;
    price.CommodityID = p->Commodity;
    price.CommodityName = p->Commodity;
    // The unit price implied by the posting: 10 units for 1500 give 150. A sale has both signs
    // negative, so its quotient is positive as well.
    price.Value = p->Amount / p->Quantity;
    group.push_back(std::move(price));
  }

  PriceCache cache;
  cache.currency = currency;
  for (auto& [name, list] : fetched)
    cache.pricesTree.emplace(name, PriceTree::FromItems(std::move(list)));
  for (auto& [name, list] : derived)
    cache.pricesTree.emplace(name, PriceTree::FromItems(std::move(list)));
  for (auto& [id, list] : benchmarks)
    cache.benchmarks.emplace(id, PriceTree::FromItems(std::move(list)));
  return cache;
}

namespace {

// The reference points into the cache and must not outlive it.
const PriceTree& requireTree(const PriceCache& cache, const std::string& commodity) {
  const PriceTree* tree = cache.Find(commodity);
  if (!tree)
    throw movra::Error(ErrorCode::ExternalService,
                       "Price not found " + commodity + ": no price of " + commodity +
                           " is stored. Run `movra update` to fetch the prices of the "
                           "commodities in the configuration, or give it a price in the journal.");
  return *tree;
}

// A search key for the trees, which are ordered by date; the other fields keep their defaults.
Price pivotAt(const Time& date) {
  Price pivot;
  pivot.Date = date;
  return pivot;
}

// Go's %v form of a float64: shortest digits, exponent form below 1e-4 and
// from 1e+06 on, with at least two exponent digits.
std::string floatText(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  if (v == 0) return std::signbit(v) ? "-0" : "0";
  // The shortest scientific form of a double fits easily in this buffer, so the conversion's error
  // code is not checked.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  // Splits the text into digits and exponent, from which each layout below is assembled: 1234.5
  // arrives as 1.2345e+03 and yields the digits 12345 and exponent 3.
  size_t e = sci.find('e');
  std::string mantissa = sci.substr(0, e);
  int exp = std::atoi(sci.c_str() + e + 1);
  bool negative = mantissa[0] == '-';
  std::string digits;
  for (char c : mantissa)
    if (c >= '0' && c <= '9') digits += c;
  std::string out = negative ? "-" : "";
  if (exp < -4 || exp >= 6) {
    out += digits[0];
    if (digits.size() > 1) out += "." + digits.substr(1);
    char tail[16];
    std::snprintf(tail, sizeof tail, "e%c%02d", exp < 0 ? '-' : '+', std::abs(exp));
    return out + tail;
  }
  // 0.00025 has the digits 25 and exponent -4, so three zeros go between the point and the digits.
  if (exp < 0) return out + "0." + std::string(size_t(-exp - 1), '0') + digits;
  size_t whole = size_t(exp) + 1;
  // Shortest digits drop trailing zeros, which are put back here: 1500 has the digits 15 and needs
  // four whole places. With 12345 and four places, the next line gives 1234.5.
  if (digits.size() <= whole) return out + digits + std::string(whole - digits.size(), '0');
  return out + digits.substr(0, whole) + "." + digits.substr(whole);
}

// Go's Time.String form: 2023-04-01 00:00:00 +0000 UTC.
std::string timeText(const Time& t) {
  // The offset is always the last six characters, whether or not the seconds have a fraction.
  // Offset +05:30 becomes +0530, which is written twice because it also stands in for the zone
  // name.
  std::string stored = timetext::FormatStored(t);  // ...SS[.frac]+HH:MM
  std::string clock = stored.substr(0, stored.size() - 6);
  std::string offset = stored.substr(stored.size() - 6);
  std::string compact = offset.substr(0, 3) + offset.substr(4, 2);
  return clock + " " + compact + " " + (t.offsetMinutes() == 0 ? "UTC" : compact);
}

}  // namespace

const PriceTree* PriceCache::Find(const std::string& commodity) const {
  auto it = pricesTree.find(commodity);
  return it == pricesTree.end() ? nullptr : &it->second;
}

const PriceTree* PriceCache::FindBenchmark(const std::string& id) const {
  auto it = benchmarks.find(id);
  return it == benchmarks.end() ? nullptr : &it->second;
}

bool IsCurrency(const PriceCache& cache, const std::string& commodity) {
  return commodity == cache.currency;
}

Price GetUnitPrice(const PriceCache& cache, const std::string& commodity, const Time& date) {
  return utils::BTreeDescendFirstLessOrEqual(requireTree(cache, commodity), pivotAt(date));
}

std::vector<Price> GetAllPrices(const PriceCache& cache, const std::string& commodity) {
  return utils::BTreeToSlice(requireTree(cache, commodity));
}

double GetMarketPrice(const PriceCache& cache, const Posting& posting, const Time& date) {
  // Checked before the lookup, so amounts in the default currency need no tree and write no log
  // line.
  if (posting.Commodity == cache.currency) return posting.Amount;
  const PriceTree* tree = cache.Find(posting.Commodity);
  if (!tree) {
    log::Info("Not found " + RecordText(posting));
    return posting.Amount;
  }
  // With 10 units and a latest price of 150 the value is 1500. A day before the first price finds
  // none and keeps the amount.
  const Price* price = tree->DescendFirstLessOrEqual(pivotAt(date));
  if (price && price->Value != 0) return price->Value * posting.Quantity;
  return posting.Amount;
}

// The list is taken by value: a caller that moves its list in avoids the copy, and one that passes
// an lvalue keeps its own postings unchanged.
std::vector<Posting> PopulateMarketPrice(const PriceCache& cache, std::vector<Posting> postings,
                                         const Time& now) {
  for (auto& p : postings) p.MarketAmount = GetMarketPrice(cache, p, now);
  return postings;
}

std::string RecordText(const Posting& p) {
  return "{" + std::to_string(p.ID) + " " + p.TransactionID + " " + timeText(p.Date) + " " +
         p.Payee + " " + p.Account + " " + p.Commodity + " " + floatText(p.Quantity) + " " +
         floatText(p.Amount) + " " + floatText(p.MarketAmount) + "}";
}

}  // namespace movra::service
