/*
 * Keeps the user's import templates in the table `templates` and lists them together with the
 * built-in ones. Stored rows have ids given by the database, while the built-in templates get
 * theirs from their place in name order on every listing. Upsert counts, writes and reads back in
 * one transaction; the length bounds are a separate question that its caller puts to TooLarge
 * first.
 */
#include "model/template/template.h"

#include <algorithm>

#include "db/db.h"
#include "log/log.h"
#include "utils/error.h"

namespace movra::model::templates {
namespace {

constexpr const char* kColumns = "id, name, content, template_type";

// The columns are read by position, so their order must stay that of kColumns.
Template fromRow(const db::Row& r) { return Template{r.Int(0), r.Text(1), r.Text(2), r.Text(3)}; }

}  // namespace

bool WriteJSON(json::Writer& w, const Template& t) {
  return w.StartObject() && json::Key(w, "id") && w.Int64(t.ID) && json::Key(w, "name") &&
         json::String(w, t.Name) && json::Key(w, "content") && json::String(w, t.Content) &&
         json::Key(w, "template_type") && json::String(w, t.TemplateType) && w.EndObject();
}

bool WriteJSON(json::Writer& w, const std::vector<Template>& list) {
  if (!w.StartArray()) return false;
  for (const auto& t : list)
    if (!WriteJSON(w, t)) return false;
  return w.EndArray();
}

const db::Table& Table() {
  static const db::Table table{
      "templates",
      {{"id", "integer", true}, {"name", "text"}, {"content", "text"}, {"template_type", "text"}},
      {"name"}};
  return table;
}

void Migrate(db::Database& db) { db.Migrate(Table()); }

std::vector<Template> Builtins(std::vector<BuiltinFile> files) {
  // The ids come from the position, so sorting makes them independent of the order in which the
  // files arrive: "b.hbs" and "a.hbs" give a the id 0 and b the id -1.
  std::sort(files.begin(), files.end(),
            [](const BuiltinFile& a, const BuiltinFile& b) { return a.FileName < b.FileName; });
  std::vector<Template> list;
  for (size_t i = 0; i < files.size(); ++i) {
    std::string name = files[i].FileName;
    // Cuts at the last dot only: "bank.csv.hbs" becomes "bank.csv". A name without a dot stays
    // whole.
    if (size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
    list.push_back(Template{-int64_t(i), std::move(name), std::move(files[i].Content), kBuiltin});
  }
  return list;
}

std::vector<Template> All(db::Database& db, const std::vector<BuiltinFile>& builtinFiles) {
  std::vector<Template> list;
  try {
    db.With([&](db::Conn& c) {
      c.Query(std::string("SELECT ") + kColumns + " FROM templates", {},
              [&](const db::Row& r) { list.push_back(fromRow(r)); });
    });
  } catch (const movra::Error& e) {
    log::Warn(std::string("Only the built-in templates are offered: ") + e.what());
    // Drops rows read before the failure, so the list is never a part of the user's templates.
    list.clear();
  }
  for (auto& t : Builtins(builtinFiles)) list.push_back(std::move(t));
  return list;
}

// Both lengths count bytes, not characters. The size in the message is rounded up: 65537 bytes are
// reported as 65 KB, where rounding down would say 64 KB and seem to be within the limit.
std::optional<std::string> TooLarge(const std::string& name, const std::string& content) {
  if (name.size() > kMaxNameBytes)
    return "A template's name may be at most " + std::to_string(kMaxNameBytes) +
           " bytes long; this one has " + std::to_string(name.size()) + ".";
  if (content.size() > kMaxContentBytes)
    return "A template may be at most " + std::to_string(kMaxContentBytes >> 10) +
           " KB long; this one has " + std::to_string((content.size() + 1023) >> 10) + " KB.";
  return std::nullopt;
}

Template Upsert(db::Database& db, const std::string& name, const std::string& content) {
  Template stored;
  db.Transaction([&](db::Conn& c) {
    // Counted in the writing transaction, so that two saves at once cannot
    // both take the last place.
    bool known = c.Query("SELECT id FROM templates WHERE name = ?", {name}, [](const db::Row&) {});
    size_t count = 0;
    c.Query("SELECT count(*) FROM templates", {},
            [&](const db::Row& r) { count = size_t(r.Int(0)); });
    // With 100 templates stored, a new name is refused, but saving under a known name still works
    // because it adds no row.
    if (!known && count >= kMaxTemplates)
      throw movra::Error(ErrorCode::InvalidInput,
                         "At most " + std::to_string(kMaxTemplates) +
                             " templates can be kept: delete one you no longer use first.");
    // On a conflict the existing row is updated in place and keeps its id.
    c.Exec(
        "INSERT INTO templates (name, content, template_type) VALUES (?, ?, ?) "
        "ON CONFLICT(name) DO UPDATE SET content = excluded.content, "
        "template_type = excluded.template_type",
        {name, content, std::string(kCustom)});
    // Read back because the id may be a new one or that of the row just updated.
    size_t found = c.Query(std::string("SELECT ") + kColumns + " FROM templates WHERE name = ?",
                           {name}, [&](const db::Row& r) { stored = fromRow(r); });
    if (found == 0) throw movra::Error(ErrorCode::NotFound, db::kRecordNotFound);
  });
  return stored;
}

void Delete(db::Database& db, int64_t id) {
  db.With([&](db::Conn& c) { c.Exec("DELETE FROM templates WHERE id = ?", {id}); });
}

}  // namespace movra::model::templates
