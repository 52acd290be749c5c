// What every JSON route shares: writing the answer, decoding the body, and
// the one lock that keeps syncs and journal saves from overlapping.
#pragma once

#include <httplib.h>
#include <rapidjson/document.h>

#include <functional>
#include <mutex>

#include "db/db.h"
#include "json/json.h"

namespace movra::server {

inline constexpr const char* kJSONContentType = "application/json; charset=utf-8";

// Answers status `status` with the JSON the writer produces. A refused value
// (not-a-number or an infinity) makes it a 500 with an empty body.
void Reply(httplib::Response& res, const std::function<bool(json::Writer&)>& write,
           int status = 200);

// Decodes the request body as a JSON object; on failure answers 400
// {"error": message} and returns false. An empty body is a failure.
bool DecodeBody(const httplib::Request& req, httplib::Response& res, rapidjson::Document& doc);

// Held for the whole of a sync and of a journal save (write, then sync), so
// that the tables and the caches are rebuilt by one writer at a time. Sync
// does not take it: a caller holds it around everything it writes.
std::mutex& WriteLock();

// Runs the selected sync steps (journal; prices and the cost inflation
// index; portfolios), then resets the interest, price and prediction caches
// whatever the flags. A failing step throws log::FatalError after the
// step's own transaction rolled back. The caller holds WriteLock().
void Sync(db::Database& db, bool journal, bool prices, bool portfolios);

}  // namespace movra::server
