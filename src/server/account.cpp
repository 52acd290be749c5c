/*
 * Answers GET /api/account/tf_idf with the prediction model as JSON; the ReadGuard covers fetching
 * the model and is released before Reply runs.
 */
#include "prediction/prediction.h"
#include "server/api.h"
#include "server/routes.h"

namespace movra::server {

void RegisterPredictionRoutes(httplib::Server& srv, db::DB db) {
  srv.Get("/api/account/tf_idf", [db](const httplib::Request&, httplib::Response& res) {
    auto model = [&] {
      ReadGuard guard;
      return prediction::GetTfIdf(*db);
    }();
    Reply(res, [&](json::Writer& w) { return prediction::WriteJSON(w, *model); });
  });
}

}  // namespace movra::server
