// What every JSON route shares: writing the answer and decoding the body.
#pragma once

#include <httplib.h>
#include <rapidjson/document.h>

#include <functional>
#include <string>

#include "json/json.h"
#include "utils/error.h"

namespace movra::http {

inline constexpr const char* kJSONContentType = "application/json; charset=utf-8";

// Answers status `status` with the JSON the writer produces. A refused value
// (not-a-number or an infinity) makes it a 500 with an empty body, logged as
// an error.
void Reply(httplib::Response& res, const std::function<bool(json::Writer&)>& write,
           int status = 200);

// Answers status with {"error": message}.
void ReplyError(httplib::Response& res, int status, const std::string& message);

// The HTTP status of an error a request meets, the one mapping of error
// codes: NotFound 404, InvalidInput 400, every other code 500.
int StatusOf(const movra::Error& error);

// Decodes the request body as a JSON object; on failure answers 400
// {"error": message} and returns false. An empty body is a failure.
bool DecodeBody(const httplib::Request& req, httplib::Response& res, rapidjson::Document& doc);

}  // namespace movra::http
