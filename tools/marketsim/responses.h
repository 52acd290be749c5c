// The bodies of the simulated services, built fresh for every request from
// the catalog. A shape fault (wrong type, empty data, ...) bends the body the
// way that fault describes; the transport faults are the server's business.
#pragma once

#include <string>
#include <string_view>

#include "faults.h"
#include "series.h"

namespace movra::marketsim {

struct Answer {
  int status = 200;
  std::string contentType;
  std::string body;
};

Answer HtmlError(int status, std::string_view title);

// AMFI scheme-data download: comma-separated, one header line.
Answer AmfiDirectory(Fault shape);

// Mutual-fund NAV service: {"data": [{"date": "31-03-2023", "nav": "123.4560"}, ...]},
// newest first; unknown codes answer an empty list.
Answer MutualFundNav(std::string_view code, Day today, Fault shape);

// Lumora NPS endpoints: {"data": [{"id", "name", "pfm_name"}]} and
// {"data": [{"date": "2023-04-01", "nav": 12.3456}, ...]}, oldest first.
Answer NpsDirectory(Fault shape);
Answer NpsNav(std::string_view id, Day today, Fault shape);

// Lumora cost inflation index: {"data": [{"financial_year", "cost_inflation_index"}]}.
Answer CostInflation(Fault shape);

// Yahoo chart of a ticker with daily bars over the requested range.
Answer Chart(std::string_view symbol, std::string_view interval, std::string_view range, Day today,
             Fault shape);

// The portfolio query that the fetcher sends for a scheme code.
std::string PortfolioQuery(std::string_view code);

// Lumora SQL endpoint answering the portfolio query. The credential must be
// HTTP Basic with a user name and an empty password; the format is the
// default_format query value (JSON, else tab-separated rows).
Answer Portfolio(std::string_view query, std::string_view authorization, std::string_view format,
                 Fault shape);

}  // namespace movra::marketsim
