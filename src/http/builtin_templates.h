// The built-in import templates: every file of the "templates" folder that
// is compiled into the executable.
#pragma once

#include <vector>

#include "model/template/template.h"

namespace movra::http {

std::vector<model::templates::BuiltinFile> BuiltinTemplates();

}  // namespace movra::http
