/*
 * Makes benchmark data: a database in a temporary folder, day offsets and prices drawn from the
 * caller's random engine, which each draw advances, and postings gathered in memory.
 */
#include "support/generated.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <system_error>

#include "db/db.h"
#include "log/log.h"
#include "utils/error.h"

namespace movra::bench {

TempDatabase::TempDatabase() {
  std::string pattern = (std::filesystem::temp_directory_path() / "movra-bench-XXXXXX").string();
  // mkdtemp fills in the X's in place, so pattern holds the real path only after this call.
  if (!mkdtemp(pattern.data()))
    throw Error(ErrorCode::IO, "no temporary directory for the benchmark database");
  dir_ = pattern;
  db = db::Database::Open((dir_ / "movra.db").string());
}

TempDatabase::~TempDatabase() {
  // The handle goes before the folder it points into; the error code keeps a failed removal from
  // throwing.
  db.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

Span YearsToNow(int years) {
  Time now = Time::Now();
  Span span;
  span.start = Time::Date(now.Year() - years, now.Month(), 1);
  // Whole days only: on 15 June with years 0, start is 1 June and days 14, so offsets 0 to 13 end
  // on 14 June.
  span.days = int(std::chrono::duration_cast<std::chrono::days>(now - span.start).count());
  return span;
}

double Uniform(std::mt19937& rng, double lo, double hi) {
  return std::uniform_real_distribution<>(lo, hi)(rng);
}

std::vector<int> SortedDays(std::mt19937& rng, size_t count, int days) {
  std::vector<int> out(count);
  // Yields 0 to days - 1, repeats possible; days is the divisor, so it must not be 0.
  for (auto& d : out) d = int(rng() % unsigned(days));
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<Price> FundPrices(std::mt19937& rng, const Span& span, const std::string& code,
                              const std::string& name) {
  std::vector<Price> prices;
  prices.reserve(size_t(span.days));
  double v = Uniform(rng, 10, 100);
  for (int d = 0; d < span.days; ++d) {
    // The range centres on 0.0003, a mean rise of 0.03 % a day; scaling keeps the price above
    // zero.
    v *= 1 + Uniform(rng, -0.01, 0.0106);
    Price p;
    p.Date = span.start.AddDate(0, 0, d);
    p.CommodityType = "mutualfund";
    p.CommodityID = code;
    p.CommodityName = name;
    p.Value = v;
    prices.push_back(std::move(p));
  }
  return prices;
}

void PostingLog::Add(const Time& date, std::string account, std::string commodity, double quantity,
                     double amount, std::string payee) {
  Posting p;
  // Postings added between two Next() calls share this id.
  p.TransactionID = std::to_string(tx);
  p.Date = date;
  p.Payee = std::move(payee);
  p.Account = std::move(account);
  p.Commodity = std::move(commodity);
  p.Quantity = quantity;
  p.Amount = amount;
  all.push_back(std::move(p));
}

}  // namespace movra::bench
