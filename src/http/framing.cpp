/*
 * Refuses requests with ambiguous or oversized bodies in two steps. CheckFraming and then
 * LimitBody record a refusal as private headers on the request itself, and AnswerRefusal later
 * turns those into the reply. The request is thus the only state carried between the handlers.
 */
#include "http/framing.h"

#include <algorithm>
#include <string>

#include "http/reply.h"

namespace movra::http {
namespace {

constexpr const char* kRefusalStatus = "X-Movra-Refusal-Status";
constexpr const char* kRefusalText = "X-Movra-Refusal";

void refuse(Request& req, int status, const std::string& why) {
  req.set_header(kRefusalStatus, std::to_string(status));
  req.set_header(kRefusalText, why);
  req.headers.erase("Connection");
  req.set_header("Connection", "close");
  req.leave_body = true;
}

}  // namespace

void CheckFraming(Request& req) {
  // A client may send these names itself. Left in place, they would pass for a refusal made here,
  // and a status that is no number would make std::stoi throw.
  req.headers.erase(kRefusalStatus);
  req.headers.erase(kRefusalText);

  if (req.get_header_value_count("Host") > 1) return refuse(req, 400, "several Host headers");
  auto lengths = req.headers.equal_range("Content-Length");
  for (auto it = lengths.first; it != lengths.second; ++it) {
    const std::string& v = it->second;
    if (v.empty() || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return refuse(req, 400, "a Content-Length that is no number");
    // Compared as text with the first one: "5" twice passes, "5" beside "05" is refused.
    if (v != lengths.first->second) return refuse(req, 400, "Content-Length headers that differ");
  }
  if (req.has_header("Transfer-Encoding")) {
    if (lengths.first != lengths.second)
      return refuse(req, 400, "both Content-Length and Transfer-Encoding");
    // Any Transfer-Encoding is turned down, so a chunked body is never accepted, even without a
    // length beside it.
    return refuse(req, 411, "a request body needs a Content-Length");
  }
  if (req.ranges.size() > kMaxRanges) DropRanges(req);
}

bool AnswerRefusal(const Request& req, Response& res) {
  if (!req.has_header(kRefusalStatus)) return false;
  ReplyError(res, std::stoi(req.get_header_value(kRefusalStatus)),
             "The request is refused: " + req.get_header_value(kRefusalText) + ".");
  res.set_header("Connection", "close");
  return true;
}

void LimitBody(Request& req, size_t most) {
  // An earlier refusal stands, so its status and reason are not overwritten.
  if (req.has_header(kRefusalStatus) || !req.has_header("Content-Length")) return;
  // At most 18 digits reach std::stoull, and the largest such number, 10^18 - 1, fits in 64 bits,
  // so the conversion cannot overflow.
  const std::string& length = req.get_header_value("Content-Length");
  // CheckFraming let only digits through.
  if (length.size() > 18 || std::stoull(length) > most)
    refuse(req, 413, "the body is larger than " + std::to_string(most) + " bytes");
}

void DropRanges(Request& req) {
  req.ranges.clear();
  req.headers.erase("Range");
}

}  // namespace movra::http
