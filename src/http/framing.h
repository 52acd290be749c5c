// Checks of a request's framing, made when its headers arrive and before
// its body is read: a request that two readers could frame differently
// (two Host or Content-Length headers that disagree, a length beside a
// chunked body) is refused, and a Range header that would multiply a small
// file into a huge answer is ignored.
#pragma once

#include "http/message.h"

namespace movra::http {

// The most ranges one request may ask for; more, and the whole file is sent.
inline constexpr size_t kMaxRanges = 16;

// Runs in the headers handler: marks a request to refuse (its answer then
// closes the connection, since its body stays unread) and drops a Range
// header of too many ranges.
void CheckFraming(Request& req);

// Runs first in the pre-routing handler: answers a request that
// CheckFraming marked, and then returns true.
bool AnswerRefusal(const Request& req, Response& res);

// Runs after CheckFraming: marks a request whose body is declared longer
// than `most` bytes to refuse with 413, before the body is read.
void LimitBody(Request& req, size_t most);

// Drops the request's ranges: for an If-Range that names another version.
void DropRanges(Request& req);

}  // namespace movra::http
