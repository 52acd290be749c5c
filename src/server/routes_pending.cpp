// Route groups whose modules are not part of this build yet register nothing.
#include "server/routes.h"

namespace movra::server {

void RegisterEditorRoutes(httplib::Server&, db::DB) {}
void RegisterDiagnosisRoutes(httplib::Server&, db::DB) {}
void RegisterTemplateRoutes(httplib::Server&, db::DB) {}
void RegisterPredictionRoutes(httplib::Server&, db::DB) {}

}  // namespace movra::server
