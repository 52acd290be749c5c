// What every JSON route shares: writing the answer and decoding the body.
#pragma once

#include <rapidjson/document.h>

#include <functional>
#include <string>

#include "http/message.h"
#include "json/json.h"
#include "utils/error.h"

namespace movra::http {

inline constexpr const char* kJSONContentType = "application/json; charset=utf-8";

// Answers status `status` with the JSON the writer produces. A refused value
// (not-a-number or an infinity) makes it a 500 {"error": kUnwritableNumber},
// logged as an error.
void Reply(Response& res, const std::function<bool(json::Writer&)>& write, int status = 200);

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
