/*
 * Serves the table through the directory helpers, which take the table's description, column names
 * and values in place of SQL text. Table() is the shared piece: migration, counting, replacing and
 * lookups all start from it, so its column names and order govern the code below.
 */
#include "model/mutualfund/scheme/scheme.h"

#include "db/db.h"
#include "model/directory.h"

namespace movra::model::mutualfund::scheme {

const db::Table& Table() {
  static const db::Table table{"schemes",
                               {{"id", "integer", true},
                                {"amc", "text"},
                                {"code", "text"},
                                {"name", "text"},
                                {"type", "text"},
                                {"category", "text"},
                                {"nav_name", "text"}},
                               {}};
  return table;
}

void Migrate(db::Database& db) { db.Migrate(Table()); }

int64_t Count(db::Database& db) { return directory::Count(db, Table()); }

void UpsertAll(db::Database& db, const std::vector<Scheme>& schemes) {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(schemes.size());
  // Values carry no column names, so their order follows Table() after id; ID itself is not passed
  // on.
  for (const auto& s : schemes)
    rows.push_back({s.AMC, s.Code, s.Name, s.Type, s.Category, s.NAVName});
  directory::ReplaceAll(db, Table(), rows);
}

std::vector<std::string> GetAMCs(db::Database& db) {
  return directory::Texts(db, Table(), "amc", {}, true);
}

std::vector<std::string> GetNAVNames(db::Database& db, const std::string& amc) {
  return directory::Texts(db, Table(), "nav_name", {{"amc", amc}, {"type", "Open Ended"}});
}

Scheme FindScheme(db::Database& db, const std::string& amc, const std::string& navName) {
  Scheme found;
  directory::FindFirst(db, Table(), {{"amc", amc}, {"nav_name", navName}}, [&](const db::Row& r) {
    // Positions follow Table(): 0 is id, 1 is amc, and so on up to 6 for nav_name.
    found = Scheme{uint64_t(r.Int(0)), r.Text(1), r.Text(2), r.Text(3),
                   r.Text(4),          r.Text(5), r.Text(6)};
  });
  return found;
}

}  // namespace movra::model::mutualfund::scheme
