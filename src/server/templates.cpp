/*
 * Registers the routes that list, store and delete templates. The list combines the database with
 * the built-in templates; a store replies with the stored template, a deletion with an empty
 * object.
 */
#include "model/template/template.h"
#include "server/api.h"
#include "server/builtin_templates.h"
#include "server/request.h"
#include "server/routes.h"

namespace movra::server {

namespace templates = model::templates;

void RegisterTemplateRoutes(httplib::Server& srv, db::DB db) {
  srv.Get("/api/templates", [db](const httplib::Request&, httplib::Response& res) {
    auto list = templates::All(*db, BuiltinTemplates());
    Reply(res, [&](json::Writer& w) {
      return w.StartObject() && json::Key(w, "templates") && templates::WriteJSON(w, list) &&
             w.EndObject();
    });
  });
  srv.Post("/api/templates/upsert", [db](const httplib::Request& req, httplib::Response& res) {
    rapidjson::Document doc;
    std::string name, content;
    // The checks run left to right and stop at the first failure, so Upsert is reached only when
    // the body decoded and both strings were read. Each check gets res, so the one that fails can
    // write the answer.
    if (!DecodeBody(req, res, doc) || !StringMember(doc, "name", name, res) ||
        !StringMember(doc, "content", content, res))
      return;
    auto stored = templates::Upsert(*db, name, content);
    Reply(res, [&](json::Writer& w) { return templates::WriteJSON(w, stored); });
  });
  srv.Post("/api/templates/delete", [db](const httplib::Request& req, httplib::Response& res) {
    rapidjson::Document doc;
    int64_t id = 0;
    if (!DecodeBody(req, res, doc) || !IntMember(doc, "id", id, res)) return;
    templates::Delete(*db, id);
    Reply(res, [](json::Writer& w) { return w.StartObject() && w.EndObject(); });
  });
}

}  // namespace movra::server
