/*
 * Hands the work on one table to the shared directory helpers, giving them Table() and, for
 * lookups, pairs of column name and wanted value. Schemes are turned into plain text rows on the
 * way in and built again from a result row in FindScheme.
 */
#include "model/nps/scheme/scheme.h"

#include "db/db.h"
#include "model/directory.h"

namespace movra::model::nps::scheme {

const db::Table& Table() {
  static const db::Table table{"nps_schemes",
                               {{"id", "integer", true},
                                {"pfm_name", "text"},
                                {"scheme_id", "text"},
                                {"scheme_name", "text"}},
                               {}};
  return table;
}

void Migrate(db::Database& db) { db.Migrate(Table()); }

int64_t Count(db::Database& db) { return directory::Count(db, Table()); }

void UpsertAll(db::Database& db, const std::vector<Scheme>& schemes) {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(schemes.size());
  // Same order as the columns after id in Table(); a new column needs its place in both.
  for (const auto& s : schemes) rows.push_back({s.PFMName, s.SchemeID, s.SchemeName});
  directory::ReplaceAll(db, Table(), rows);
}

std::vector<std::string> GetPFMs(db::Database& db) {
  return directory::Texts(db, Table(), "pfm_name", {}, true);
}

std::vector<std::string> GetSchemeNames(db::Database& db, const std::string& pfm) {
  return directory::Texts(db, Table(), "scheme_name", {{"pfm_name", pfm}});
}

Scheme FindScheme(db::Database& db, const std::string& pfm, const std::string& schemeName) {
  Scheme found;
  directory::FindFirst(db, Table(), {{"pfm_name", pfm}, {"scheme_name", schemeName}},
                       [&](const db::Row& r) {
                         // Column 0 is the id; 1 to 3 are the texts in Table() order.
                         found = Scheme{uint64_t(r.Int(0)), r.Text(1), r.Text(2), r.Text(3)};
                       });
  return found;
}

}  // namespace movra::model::nps::scheme
