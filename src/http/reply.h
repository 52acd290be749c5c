// What every JSON route shares: writing the answer and decoding the body.
#pragma once

#include <rapidjson/document.h>

#include <functional>
#include <string>
#include <utility>

#include "http/message.h"
#include "json/json.h"
#include "utils/error.h"

namespace movra::http {

inline constexpr const char* kJSONContentType = "application/json; charset=utf-8";

// Answers status `status` with the JSON the writer produces. A refused value
// (not-a-number or an infinity) makes it a 500 {"error": kUnwritableNumber},
// logged as an error.
void Reply(Response& res, const std::function<bool(json::Writer&)>& write, int status = 200);

// A JSON text made piece by piece: hands each piece to take in order, and
// returns false when the text cannot be written (a number JSON cannot carry,
// or take refused a piece).
using Pieces = std::function<bool(const json::Take& take)>;

// Answers status with the text pieces makes (JSON unless contentType says
// otherwise). While a PiecesCapture of
// the response is open on this thread (the request cache computing an
// answer), the pieces go to the capture, which compresses them as they come
// so that the plain text is never held whole; elsewhere the text is sent as
// it is made.
void ReplyPieces(Response& res, Pieces pieces, int status = 200,
                 const char* contentType = kJSONContentType);

// Takes the pieces ReplyPieces is given for one response on this thread for
// as long as it lives; captures nest.
class PiecesCapture {
 public:
  explicit PiecesCapture(const Response& res);
  ~PiecesCapture();
  PiecesCapture(const PiecesCapture&) = delete;
  PiecesCapture& operator=(const PiecesCapture&) = delete;
  // The pieces given, if any; empty when the answer was written otherwise.
  Pieces& Captured() { return pieces_; }

 private:
  friend void ReplyPieces(Response& res, Pieces pieces, int status, const char* contentType);
  const Response* res_;
  Pieces pieces_;
  PiecesCapture* outer_;
};

// Answers status with {"error": message}.
void ReplyError(Response& res, int status, const std::string& message);

inline constexpr const char* kUnwritableNumber =
    "The answer holds a number JSON cannot carry (not a number or infinite): an amount or a "
    "price in the journal or the fetched prices is out of range, or a division by zero came from "
    "them. Check the journal's amounts and prices (`ledger` or `hledger` shows them) and sync "
    "again.";

// The 500 of a route whose answer holds such a number: logged, and answered
// with kUnwritableNumber.
void ReplyUnwritable(Response& res);

// The 500 of a request that failed for a reason of the server's: logged, and
// answered with {"error": message}.
void ReplyFailure(Response& res, const std::string& message);

// The HTTP status of an error a request meets, the one mapping of error
// codes: NotFound 404, InvalidInput 400, every other code 500.
int StatusOf(const movra::Error& error);

// Decodes the request body as a JSON object; on failure answers 400
// {"error": message} and returns false. An empty body is a failure.
bool DecodeBody(const Request& req, Response& res, rapidjson::Document& doc);

}  // namespace movra::http
