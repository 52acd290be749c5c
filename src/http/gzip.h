// gzip and brotli streams, for JSON answers and for the front end's files
// compressed once at build time (tools/embed).
#pragma once

#include <string>
#include <string_view>

namespace movra::http {

// The data as one gzip member at this zlib level (1 fastest, 9 smallest);
// empty when zlib fails.
std::string Gzip(std::string_view data, int level);

// The data as one brotli stream of text at this quality (0 fastest, 11
// smallest); empty when the encoder fails.
std::string Brotli(std::string_view data, int quality);
// The size bytes a brotli stream holds; empty when it holds other data.
std::string Unbrotli(std::string_view data, size_t size);

}  // namespace movra::http
