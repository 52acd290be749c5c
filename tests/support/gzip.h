// Gzip text for tests of compressed request bodies.
#pragma once

#include <zlib.h>

#include <string>

namespace movra::testing {

// Gzip of `size` copies of `c`, made a megabyte at a time, so that a body
// that inflates to gigabytes costs little to make.
inline std::string GzipRepeated(char c, size_t size) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
  std::string block(size_t(1) << 20, c), out;
  char chunk[1 << 16];
  for (size_t left = size;;) {
    size_t n = std::min(left, block.size());
    left -= n;
    z.next_in = reinterpret_cast<Bytef*>(block.data());
    z.avail_in = uInt(n);
    do {
      z.next_out = reinterpret_cast<Bytef*>(chunk);
      z.avail_out = sizeof chunk;
      deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
      out.append(chunk, sizeof chunk - z.avail_out);
    } while (z.avail_out == 0);
    if (left == 0) break;
  }
  deflateEnd(&z);
  return out;
}

}  // namespace movra::testing
