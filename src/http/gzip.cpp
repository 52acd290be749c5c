#include "http/gzip.h"

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <zlib.h>

namespace movra::http {

std::string Gzip(std::string_view data, int level) {
  z_stream z{};
  // windowBits 15 + 16 writes a gzip header and trailer instead of zlib's.
  if (deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int status = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return status == Z_STREAM_END ? out : std::string();
}

std::string Brotli(std::string_view data, int quality) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()), '\0');
  size_t size = out.size();
  if (out.empty() ||
      !BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, data.size(),
                             reinterpret_cast<const uint8_t*>(data.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    return {};
  out.resize(size);
  return out;
}

std::string Unbrotli(std::string_view data, size_t size) {
  std::string out(size, '\0');
  size_t decoded = size;
  if (BrotliDecoderDecompress(data.size(), reinterpret_cast<const uint8_t*>(data.data()),
                              &decoded, reinterpret_cast<uint8_t*>(out.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != size)
    return {};
  return out;
}

}  // namespace movra::http
