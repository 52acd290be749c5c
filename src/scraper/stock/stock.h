// Stock prices from the Yahoo Finance chart service: daily closes of fifty
// years, converted into the default currency when quoted in another one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/price/price.h"
#include "utils/result.h"

namespace movra::scraper::stock {

// One sample of an exchange-rate series: default-currency units per unit.
struct ExchangePrice {
  int64_t Timestamp = 0;
  double Close = 0;

  bool Less(const ExchangePrice& other) const { return Timestamp < other.Timestamp; }
};

// The daily closes of a ticker as prices in the default currency, in the
// service's (ascending) order, one per trading day, dated on that day (in
// the exchange's zone) at midnight UTC.
Result<std::vector<Price>> GetHistory(const std::string& ticker, const std::string& commodityName,
                                      const std::string& defaultCurrency = "INR");

}  // namespace movra::scraper::stock
