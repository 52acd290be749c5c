// National Pension System data from Lumora: the scheme directory and the NAV
// history of one scheme.
#pragma once

#include <string>
#include <vector>

#include "model/nps/scheme/scheme.h"
#include "model/price/price.h"
#include "utils/result.h"

namespace movra::scraper::nps {

Result<std::vector<model::nps::scheme::Scheme>> GetSchemes();

// The NAV history of one scheme, dated at midnight UTC, in the service's order.
Result<std::vector<Price>> GetNav(const std::string& schemeCode, const std::string& commodityName);

}  // namespace movra::scraper::nps
