#include "http/gzip.h"

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <zlib.h>

#include <cstdint>
#include <memory>

namespace movra::http {

namespace {

// Room for the largest output an encoder can write, left uninitialised so
// that only the pages it writes take memory; the result is copied out at
// its own size, so that a kept answer holds no slack.
std::unique_ptr<uint8_t[]> room(size_t size) {
  return std::unique_ptr<uint8_t[]>(new uint8_t[size]);
}

std::string bytes(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace

std::string Gzip(std::string_view data, int level) {
  z_stream z{};
  // windowBits 15 + 16 writes a gzip header and trailer instead of zlib's.
  if (deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  size_t bound = deflateBound(&z, data.size());
  auto out = room(bound);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.get();
  z.avail_out = static_cast<uInt>(bound);
  int status = deflate(&z, Z_FINISH);
  size_t size = z.total_out;
  deflateEnd(&z);
  return status == Z_STREAM_END ? bytes(out.get(), size) : std::string();
}

std::string Brotli(std::string_view data, int quality) {
  size_t size = BrotliEncoderMaxCompressedSize(data.size());
  if (size == 0) return {};
  auto out = room(size);
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, data.size(),
                             reinterpret_cast<const uint8_t*>(data.data()), &size, out.get()))
    return {};
  return bytes(out.get(), size);
}

std::string Unbrotli(std::string_view data, size_t size) {
  std::string out(size, '\0');
  size_t decoded = size;
  if (BrotliDecoderDecompress(data.size(), reinterpret_cast<const uint8_t*>(data.data()), &decoded,
                              reinterpret_cast<uint8_t*>(out.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != size)
    return {};
  return out;
}

}  // namespace movra::http
