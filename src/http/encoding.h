// Content codings of answers, chosen by movra alone: the request's
// Accept-Encoding is held back as soon as the headers are read, so that no
// layer but these compresses (a general-purpose one would squeeze scripts
// with brotli at its slowest setting, about half a second for a 180 KB
// chunk, on every request); static files are sent in the codings compressed
// once at build time, and JSON is compressed by the server's middleware.
#pragma once

#include <string>
#include <string_view>

#include "http/message.h"

namespace movra::http {

// Moves the Accept-Encoding headers of a request aside; Accepts reads them
// from there.
void HoldBackAcceptEncoding(Request& req);

// Whether the client takes answers in this content coding ("gzip", "br"):
// named with a non-zero weight, or covered by "*" with a non-zero weight.
bool Accepts(const Request& req, std::string_view coding);

// Whether an If-None-Match header names this entity tag (weakly compared)
// or is "*".
bool ETagMatches(const std::string& header, std::string_view etag);

}  // namespace movra::http
