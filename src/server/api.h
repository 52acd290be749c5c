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
// (not-a-number or an infinity) makes it a 500 with an empty body, logged as
// an error.
void Reply(httplib::Response& res, const std::function<bool(json::Writer&)>& write,
           int status = 200);

// Decodes the request body as a JSON object; on failure answers 400
// {"error": message} and returns false. An empty body is a failure.
bool DecodeBody(const httplib::Request& req, httplib::Response& res, rapidjson::Document& doc);

// Held for the whole of a sync and of a journal save (write, then sync), so
// that journal files, tables and caches change by one writer at a time.
// Sync does not take it: a caller holds it around everything it writes.
std::mutex& WriteLock();

// Held by a handler for as long as it reads tables or caches. Sync excludes
// readers while it rewrites tables and resets the caches, so every answer is
// computed wholly from the data before or wholly from the data after a sync
// (a table rewritten but its cache not yet reset is never seen). A waiting
// sync lets no new reader in, so a stream of reads cannot starve it; for the
// same reason a guard must not be taken while the thread holds one already,
// and Sync must never be called while holding one.
class ReadGuard {
 public:
  ReadGuard();
  ~ReadGuard();
  ReadGuard(const ReadGuard&) = delete;
  ReadGuard& operator=(const ReadGuard&) = delete;
};

// Runs change with readers shut out (see ReadGuard), then resets the
// interest, price and prediction caches, also when change throws.
void RunExclusive(const std::function<void()>& change);

// Runs the selected sync steps (journal; prices and the cost inflation
// index; portfolios) inside RunExclusive, so the caches are reset whatever
// the flags. A failing step throws log::FatalError after the step's own
// transaction rolled back. The caller holds WriteLock().
void Sync(db::Database& db, bool journal, bool prices, bool portfolios);

// A read-only JSON route: computes the answer under a ReadGuard, then writes
// it with the WriteJSON of its type.
template <class Compute>
httplib::Server::Handler ReadRoute(db::DB db, Compute compute) {
  return [db = std::move(db), compute](const httplib::Request&, httplib::Response& res) {
    auto result = [&] {
      ReadGuard guard;
      return compute(*db);
    }();
    Reply(res, [&](json::Writer& w) { return WriteJSON(w, result); });
  };
}

}  // namespace movra::server
