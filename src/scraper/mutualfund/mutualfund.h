// Indian mutual fund data: the AMFI scheme directory, the NAV history of a
// scheme and the disclosed portfolio of a scheme (from Lumora).
#pragma once

#include <string>
#include <vector>

#include "model/mutualfund/scheme/scheme.h"
#include "model/portfolio/portfolio.h"
#include "model/price/price.h"
#include "utils/result.h"

namespace movra::scraper::mutualfund {

// Every scheme of the AMFI download, in file order, with ID 0.
Result<std::vector<model::mutualfund::scheme::Scheme>> GetSchemes();

// The NAV history of one scheme, dated at midnight UTC, in the service's order.
Result<std::vector<Price>> GetNav(const std::string& schemeCode, const std::string& commodityName);

// The latest disclosed holdings of one scheme; the code must be a plain number.
Result<std::vector<model::portfolio::Portfolio>> GetPortfolio(const std::string& schemeCode,
                                                              const std::string& commodityName);

}  // namespace movra::scraper::mutualfund
