#include "http/gzip.h"

#include <zlib.h>

#include <algorithm>

namespace movra::http {

std::string Gzip(std::string_view data, int level) {
  z_stream z{};
  // windowBits 15 + 16 writes a gzip header and trailer instead of zlib's.
  if (deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // JSON shrinks several times over; an output buffer of the bound's size
  // would be written through (and kept resident) for nothing.
  size_t bound = deflateBound(&z, data.size());
  std::string out(std::min<size_t>(bound, data.size() / 8 + 4096), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  int status = Z_OK;
  while (status == Z_OK) {
    if (z.total_out == out.size()) out.resize(std::min(bound, out.size() * 2));
    z.next_out = reinterpret_cast<Bytef*>(out.data() + z.total_out);
    z.avail_out = static_cast<uInt>(out.size() - z.total_out);
    status = deflate(&z, Z_FINISH);
  }
  out.resize(z.total_out);
  deflateEnd(&z);
  if (status != Z_STREAM_END) return {};
  return out;
}

}  // namespace movra::http
