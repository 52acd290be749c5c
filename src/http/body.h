// Request bodies as the handlers see them. A compressed body inflated
// without a bound turns a few megabytes of gzip into gigabytes in memory;
// the encoding is held back when the headers arrive, so that the body is read
// as sent, and the body is inflated here with the same size limit as a plain
// one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "http/message.h"

namespace movra::http {

// The largest request body, as sent and inflated: room for the largest
// journal a person keeps.
inline constexpr size_t kMaxBody = size_t(64) << 20;

// The request header that carries a held-back Content-Encoding.
inline constexpr const char* kHeldEncoding = "X-Movra-Content-Encoding";

// Moves Content-Encoding to kHeldEncoding, so that the body is read as sent
// (a header of that name from the client is dropped first).
void HoldBackEncoding(Request& req);

struct Body {
  int status = 200;  // 413 too large, 415 unknown encoding, 400 corrupt
  std::string message;
  std::string text;
};

// The body inflated by the held-back encodings (gzip, x-gzip, deflate,
// identity), refused beyond `limit` bytes at any stage.
Body ReadBody(const Request& req, size_t limit);

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or
// code points beyond U+10FFFF).
bool IsUTF8(std::string_view text);

}  // namespace movra::http
