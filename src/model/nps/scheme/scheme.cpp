/*
 * Keeps a four-column directory table through handwritten SQL. UpsertAll empties and refills it in
 * one transaction; the name lists and FindScheme then read from it. Reading a list or the count
 * survives a fatal database error with an empty result or 0, while FindScheme passes such an error
 * on to its caller.
 */
#include "model/nps/scheme/scheme.h"

#include <optional>

#include "log/log.h"
#include "model/notfound.h"

namespace movra::model::nps::scheme {
namespace {

// Runs a selection of one text column; a database error gives no values.
std::vector<std::string> texts(db::Database& db, const std::string& sql, const db::Params& params) {
  std::vector<std::string> out;
  try {
    db.With([&](db::Conn& conn) {
      conn.Query(sql, params, [&](const db::Row& r) { out.push_back(r.Text(0)); });
    });
  } catch (const log::FatalError&) {
    // Values read before the error are given up too, so callers can't tell a failure from a table
    // with no matches.
    return {};
  }
  return out;
}

}  // namespace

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

int64_t Count(db::Database& db) {
  int64_t count = 0;
  try {
    db.With([&](db::Conn& conn) {
      conn.Query("SELECT count(*) FROM nps_schemes", {},
                 [&](const db::Row& r) { count = r.Int(0); });
    });
  } catch (const log::FatalError&) {
    return 0;
  }
  return count;
}

void UpsertAll(db::Database& db, const std::vector<Scheme>& schemes) {
  db.Transaction([&](db::Conn& conn) {
    // Comes before the inserts and runs even for an empty list, which clears the table.
    conn.Exec("DELETE FROM nps_schemes");
    try {
      SQLite::Statement insert(
          conn.raw(), "INSERT INTO nps_schemes (pfm_name, scheme_id, scheme_name) VALUES (?,?,?)");
      for (const auto& s : schemes) {
        // Makes the statement ready for another run; SQLite refuses new bindings on one that has
        // been stepped and not reset.
        insert.reset();
        insert.bind(1, s.PFMName);
        insert.bind(2, s.SchemeID);
        insert.bind(3, s.SchemeName);
        insert.exec();
      }
    } catch (const SQLite::Exception& e) {
      log::Fatal(e.what());
    }
  });
}

std::vector<std::string> GetPFMs(db::Database& db) {
  return texts(db, "SELECT DISTINCT pfm_name FROM nps_schemes", {});
}

std::vector<std::string> GetSchemeNames(db::Database& db, const std::string& pfm) {
  return texts(db, "SELECT scheme_name FROM nps_schemes WHERE pfm_name = ?", {pfm});
}

Scheme FindScheme(db::Database& db, const std::string& pfm, const std::string& schemeName) {
  const std::string sql =
      "SELECT id, pfm_name, scheme_id, scheme_name FROM nps_schemes WHERE pfm_name = ? and "
      "scheme_name = ? ORDER BY id LIMIT 1";
  // Stays empty when no row matches, which tells a missing scheme from one with blank fields.
  std::optional<Scheme> found;
  db.With([&](db::Conn& conn) {
    conn.Query(sql, {pfm, schemeName}, [&](const db::Row& r) {
      found = Scheme{uint64_t(r.Int(0)), r.Text(1), r.Text(2), r.Text(3)};
    });
  });
  // Prints the statement and throws, so found holds a value below.
  if (!found) RecordNotFound(sql);
  return *found;
}

}  // namespace movra::model::nps::scheme
