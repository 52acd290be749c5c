// Import templates: Handlebars texts that the import page renders once per
// statement row. The user's own templates live in the table `templates`; the
// built-in ones are compiled into the executable and never stored.
// (`template` is a keyword, hence the namespace `templates`.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/value.h"
#include "json/json.h"

namespace movra::model::templates {

inline constexpr const char* kBuiltin = "builtin";
inline constexpr const char* kCustom = "custom";

struct Template {
  int64_t ID = 0;  // row id; 0, -1, -2, ... for the built-in templates
  std::string Name;
  std::string Content;
  std::string TemplateType;  // kBuiltin or kCustom
};

bool WriteJSON(json::Writer& w, const Template& t);
bool WriteJSON(json::Writer& w, const std::vector<Template>& list);

// One file of the built-in template folder: its file name and text.
struct BuiltinFile {
  std::string FileName;
  std::string Content;
};

const db::Table& Table();
void Migrate(db::Database& db);

// The built-in templates made from the files in name order: name = file name
// without its extension, id = -position.
std::vector<Template> Builtins(std::vector<BuiltinFile> files);

// The stored templates in table order, then the built-in ones. A failure to
// read the table leaves only the built-in templates.
std::vector<Template> All(db::Database& db, const std::vector<BuiltinFile>& builtinFiles);

// Bounds of the user's templates, so that the listing, which carries them
// all, stays small: a statement template is a page of text at most.
inline constexpr size_t kMaxContentBytes = size_t(64) << 10;
inline constexpr size_t kMaxNameBytes = 200;
inline constexpr size_t kMaxTemplates = 100;

// Why a template of that name and content cannot be stored: too long a name
// or content; nothing when within the bounds.
std::optional<std::string> TooLarge(const std::string& name, const std::string& content);

// Stores a user template, replacing the content of one of the same name, and
// returns the stored row. A new name beyond kMaxTemplates stored templates
// throws movra::Error (InvalidInput) and stores nothing.
Template Upsert(db::Database& db, const std::string& name, const std::string& content);

// Deletes the user template with that id; ids of built-in templates match no row.
void Delete(db::Database& db, int64_t id);

}  // namespace movra::model::templates
