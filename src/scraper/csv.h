// A CSV reader for the lenient files of public data services: comma
// separated, quotes inside unquoted fields and lone quotes inside quoted
// fields taken literally, and every record as wide as the first one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "utils/result.h"

namespace movra::scraper::csv {

using Record = std::vector<std::string>;

// Every record of the text; blank lines are skipped, CR LF ends a line like
// LF, and a quoted field may span lines.
Result<std::vector<Record>> ReadAll(std::string_view text);

}  // namespace movra::scraper::csv
