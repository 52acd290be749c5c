// Content codings of answers. httplib would compress an answer itself on
// every request, scripts with brotli at its slowest setting (about half a
// second for a 180 KB chunk), so movra takes the choice: the request's
// Accept-Encoding is held back from httplib as soon as the headers are read,
// static files are sent in the codings compressed once at build time, and
// JSON is compressed by the server's middleware.
#pragma once

#include <string>
#include <string_view>

#include "http/message.h"

namespace movra::http {

// Moves the Accept-Encoding headers of a request out of httplib's sight;
// Accepts reads them from there.
void HoldBackAcceptEncoding(Request& req);

// Whether the client takes answers in this content coding ("gzip", "br"):
// named with a non-zero weight, or covered by "*" with a non-zero weight.
bool Accepts(const Request& req, std::string_view coding);

// Whether an If-None-Match header names this entity tag (weakly compared)
// or is "*".
bool ETagMatches(const std::string& header, std::string_view etag);

}  // namespace movra::http
