// The market-data service that answers the NPS, portfolio and cost inflation
// index requests. It has no public address, so the setting is required.
#pragma once

#include <string>

#include "scraper/http.h"
#include "utils/result.h"

namespace movra::scraper::lumora {

inline constexpr const char* kURLVariable = "MOVRA_LUMORA_URL";

inline Result<std::string> BaseURL() { return http::RequiredBaseURL(kURLVariable); }

}  // namespace movra::scraper::lumora
