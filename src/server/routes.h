// Route groups registered by Listen. Each group registers its own paths on
// the server; the server core installs the shared layers (access log,
// failure recovery, host and origin checks) for all of them.
#pragma once

#include <httplib.h>

#include "db/db.h"

namespace movra::server {

// GET "/api/editor/files", POST "/api/editor/file", "/api/editor/file/delete_backups",
// "/api/editor/validate", "/api/editor/save".
void RegisterEditorRoutes(httplib::Server& srv, db::DB db);
// GET "/api/diagnosis".
void RegisterDiagnosisRoutes(httplib::Server& srv, db::DB db);
// GET "/api/templates", POST "/api/templates/upsert", POST "/api/templates/delete".
void RegisterTemplateRoutes(httplib::Server& srv, db::DB db);
// GET "/api/account/tf_idf".
void RegisterPredictionRoutes(httplib::Server& srv, db::DB db);

}  // namespace movra::server
