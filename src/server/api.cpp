/*
 * Writes JSON answers, decodes JSON bodies and keeps table changes apart from readers. DecodeBody
 * answers its own failures through Reply. Sync hands its steps to RunExclusive, which works on the
 * same process-wide DataLock as ReadGuard. The mutex from WriteLock is separate and is not taken
 * here, so it must be held before Sync is entered.
 */
#include "server/api.h"

#include <shared_mutex>

#include "log/log.h"
#include "model/sync.h"
#include "prediction/prediction.h"
#include "service/interest.h"
#include "service/price.h"

namespace movra::server {
namespace {

// A writer first takes the turnstile, which new readers must pass, and only
// then waits for the readers inside to leave.
struct DataLock {
  std::mutex turnstile;
  std::shared_mutex data;
};

DataLock& dataLock() {
  static DataLock lock;
  return lock;
}

void resetCaches() {
  service::ClearInterestCache();
  service::ClearPriceCache();
  prediction::ClearCache();
}

}  // namespace

void Reply(httplib::Response& res, const std::function<bool(json::Writer&)>& write, int status) {
  std::string body;
  // set_header adds to a multimap, so a Content-Type left from earlier would be sent next to the
  // new one.
  res.headers.erase("Content-Type");
  if (!json::Serialize(body, write)) {
    log::Error("The answer holds a number JSON cannot carry (not a number or infinite)");
    res.status = 500;
    res.body.clear();
    return;
  }
  res.status = status;
  res.body = std::move(body);
  res.set_header("Content-Type", kJSONContentType);
}

bool DecodeBody(const httplib::Request& req, httplib::Response& res, rapidjson::Document& doc) {
  std::string message;
  doc.Parse(req.body.data(), req.body.size());
  if (doc.HasParseError()) {
    message = json::ParseErrorText(doc);
  } else if (!doc.IsObject()) {
    message = "The request body is not a JSON object.";
  } else {
    return true;
  }
  Reply(
      res,
      [&](json::Writer& w) {
        return w.StartObject() && json::Key(w, "error") && json::String(w, message) &&
               w.EndObject();
      },
      400);
  return false;
}

std::mutex& WriteLock() {
  static std::mutex lock;
  return lock;
}

ReadGuard::ReadGuard() {
  // The turnstile is released before the shared lock is requested, so readers hold it for a moment
  // and can still overlap on data.
  auto& lock = dataLock();
  { std::lock_guard pass(lock.turnstile); }
  lock.data.lock_shared();
}

ReadGuard::~ReadGuard() { dataLock().data.unlock_shared(); }

void RunExclusive(const std::function<void()>& change) {
  auto& lock = dataLock();
  std::lock_guard turnstile(lock.turnstile);
  std::unique_lock exclusive(lock.data);
  // Declared after both locks and so destroyed before them: the caches are emptied while readers
  // are still shut out.
  struct Reset {
    ~Reset() { resetCaches(); }
  } reset;
  change();
}

void Sync(db::Database& db, bool journal, bool prices, bool portfolios) {
  RunExclusive([&] {
    if (journal) model::SyncJournal(db);
    if (prices) {
      model::SyncCommodities(db);
      model::SyncCII(db);
    }
    if (portfolios) model::SyncPortfolios(db);
  });
}

}  // namespace movra::server
