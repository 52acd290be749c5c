#include "server/api.h"

#include "model/sync.h"
#include "prediction/prediction.h"

namespace movra::server {

void Reply(httplib::Response& res, const std::function<bool(json::Writer&)>& write, int status) {
  std::string body;
  if (!json::Serialize(body, write)) {
    res.status = 500;
    res.body.clear();
    return;
  }
  res.status = status;
  res.set_content(std::move(body), kJSONContentType);
}

bool DecodeBody(const httplib::Request& req, httplib::Response& res, rapidjson::Document& doc) {
  std::string message;
  doc.Parse(req.body.data(), req.body.size());
  if (doc.HasParseError()) {
    message = json::ParseErrorText(doc);
  } else if (!doc.IsObject()) {
    message = "request body is not a JSON object";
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

void Sync(db::Database& db, bool journal, bool prices, bool portfolios) {
  if (journal) model::SyncJournal(db);
  if (prices) {
    model::SyncCommodities(db);
    model::SyncCII(db);
  }
  if (portfolios) model::SyncPortfolios(db);
  prediction::ClearCache();
}

}  // namespace movra::server
