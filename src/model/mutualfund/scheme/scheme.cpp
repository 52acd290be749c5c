/*
 * Stores and looks up the rows of one table through SQL written out here. UpsertAll refills the
 * table, and the lookups read what it left there. Count and the list lookups turn a fatal database
 * error into 0 or an empty list, whereas FindScheme lets it through and also ends fatally when no
 * row matches.
 */
#include "model/mutualfund/scheme/scheme.h"

#include <optional>

#include "log/log.h"
#include "model/notfound.h"

namespace movra::model::mutualfund::scheme {
namespace {

constexpr const char* kSelect = "SELECT id, amc, code, name, type, category, nav_name FROM schemes";

// Reads columns by position, so it fits rows selected in kSelect's column order.
Scheme fromRow(const db::Row& r) {
  return Scheme{uint64_t(r.Int(0)), r.Text(1), r.Text(2), r.Text(3),
                r.Text(4),          r.Text(5), r.Text(6)};
}

// Runs a selection of one text column; a database error gives no values.
std::vector<std::string> texts(db::Database& db, const std::string& sql, const db::Params& params) {
  std::vector<std::string> out;
  try {
    db.With([&](db::Conn& conn) {
      conn.Query(sql, params, [&](const db::Row& r) { out.push_back(r.Text(0)); });
    });
  } catch (const log::FatalError&) {
    // Drops values already collected, so a query that fails midway gives an empty list rather than
    // a partial one.
    return {};
  }
  return out;
}

}  // namespace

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

int64_t Count(db::Database& db) {
  int64_t count = 0;
  try {
    db.With([&](db::Conn& conn) {
      conn.Query("SELECT count(*) FROM schemes", {}, [&](const db::Row& r) { count = r.Int(0); });
    });
  } catch (const log::FatalError&) {
    return 0;
  }
  return count;
}

void UpsertAll(db::Database& db, const std::vector<Scheme>& schemes) {
  db.Transaction([&](db::Conn& conn) {
    // Runs for an empty list too, which therefore leaves the table empty.
    conn.Exec("DELETE FROM schemes");
    try {
      SQLite::Statement insert(conn.raw(),
                               "INSERT INTO schemes (amc, code, name, type, category, nav_name) "
                               "VALUES (?,?,?,?,?,?)");
      // One prepared statement serves the whole list; ID is not bound, so the values in the list's
      // ID fields are ignored.
      for (const auto& s : schemes) {
        // SQLite needs a statement that has run to be reset before new values can be bound.
        insert.reset();
        insert.bind(1, s.AMC);
        insert.bind(2, s.Code);
        insert.bind(3, s.Name);
        insert.bind(4, s.Type);
        insert.bind(5, s.Category);
        insert.bind(6, s.NAVName);
        insert.exec();
      }
    } catch (const SQLite::Exception& e) {
      log::Fatal(e.what());
    }
  });
}

std::vector<std::string> GetAMCs(db::Database& db) {
  return texts(db, "SELECT DISTINCT amc FROM schemes", {});
}

std::vector<std::string> GetNAVNames(db::Database& db, const std::string& amc) {
  return texts(db, "SELECT nav_name FROM schemes WHERE amc = ? and type = 'Open Ended'", {amc});
}

Scheme FindScheme(db::Database& db, const std::string& amc, const std::string& navName) {
  const std::string sql =
      std::string(kSelect) + " WHERE amc = ? and nav_name = ? ORDER BY id LIMIT 1";
  std::optional<Scheme> found;
  db.With([&](db::Conn& conn) {
    conn.Query(sql, {amc, navName}, [&](const db::Row& r) { found = fromRow(r); });
  });
  // Does not return, so the dereference below is reached with a row in hand.
  if (!found) RecordNotFound(sql);
  return *found;
}

}  // namespace movra::model::mutualfund::scheme
