// gzip streams, for answers compressed per request and for the front end's
// files compressed once at build time (tools/embed).
#pragma once

#include <string>
#include <string_view>

namespace movra::http {

// The data as one gzip member at this zlib level (1 fastest, 9 smallest);
// empty when zlib fails.
std::string Gzip(std::string_view data, int level);

}  // namespace movra::http
