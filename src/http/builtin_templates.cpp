/*
 * Picks the embedded files that lie directly in one folder and copies each with its bare file
 * name.
 */
#include "http/builtin_templates.h"

#include "http/embedded.h"

namespace movra::http {

std::vector<model::templates::BuiltinFile> BuiltinTemplates() {
  constexpr std::string_view folder = "templates/";
  std::vector<model::templates::BuiltinFile> files;
  for (const auto& file : embedded::Files()) {
    if (!file.path.starts_with(folder)) continue;
    std::string_view name = file.path.substr(folder.size());
    // A slash in the rest means a subfolder, which is passed over.
    if (name.empty() || name.find('/') != std::string_view::npos) continue;
    files.push_back({std::string(name), std::string(file.data)});
  }
  return files;
}

}  // namespace movra::http
