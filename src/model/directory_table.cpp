/*
 * Builds SQL from a table definition to replace, count and read its rows. Names are joined into
 * the statement text while values travel separately as bound parameters. Count and Texts ask
 * Exists first and treat a missing table as empty; FindFirst queries directly and reports a lack
 * of matches through RecordNotFound.
 */
#include "model/directory.h"

#include "db/db.h"
#include "log/log.h"
#include "model/notfound.h"
#include "utils/error.h"

namespace movra::model::directory {
namespace {

// Placeholders are matched by position, so each value is pushed as its "?" is written and params
// must arrive empty. Two pairs on a and b give " WHERE a = ? and b = ?"; no pairs give an empty
// string, which selects every row.
std::string where(const Equal& equal, db::Params& params) {
  std::string out;
  for (const auto& [column, value] : equal) {
    out += out.empty() ? " WHERE " : " and ";
    out += column + " = ?";
    params.push_back(value);
  }
  return out;
}

}  // namespace

// A directory that was never fetched has no table yet; it reads as empty.
// Every other failure of the database is an error.
bool Exists(db::Database& db, const db::Table& table) {
  bool found = false;
  db.With([&](db::Conn& conn) { found = Exists(conn, table.name); });
  return found;
}

bool Exists(db::Conn& conn, const std::string& name) {
  return conn.Query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", {name},
                    [](const db::Row&) {}) > 0;
}

int64_t Count(db::Database& db, const db::Table& table) {
  int64_t count = 0;
  if (!Exists(db, table)) return count;
  db.With([&](db::Conn& conn) {
    conn.Query("SELECT count(*) FROM " + table.name, {},
               [&](const db::Row& r) { count = r.Int(0); });
  });
  return count;
}

void ReplaceAll(db::Database& db, const db::Table& table,
                const std::vector<std::vector<std::string>>& rows) {
  std::string columns, marks;
  // Starts at 1 to leave out the id. Columns id, x, y give "x, y" and "?,?".
  for (size_t i = 1; i < table.columns.size(); ++i) {
    columns += (i > 1 ? ", " : "") + table.columns[i].name;
    marks += i > 1 ? ",?" : "?";
  }
  const std::string sql = "INSERT INTO " + table.name + " (" + columns + ") VALUES (" + marks + ")";
  db.Transaction([&](db::Conn& conn) {
    conn.Exec("DELETE FROM " + table.name);
    auto insert = conn.Prepare(sql);
    for (const auto& row : rows) {
      // Parameters count from 1, so row[0] fills the table's second column; a row needs one text
      // per column after the id, in table order.
      for (size_t i = 0; i < row.size(); ++i) insert.Bind(int(i + 1), row[i]);
      insert.Run();
    }
  });
}

std::vector<std::string> Texts(db::Database& db, const db::Table& table, const std::string& column,
                               const Equal& equal, bool distinct) {
  db::Params params;
  const std::string sql = std::string("SELECT ") + (distinct ? "DISTINCT " : "") + column +
                          " FROM " + table.name + where(equal, params);
  std::vector<std::string> out;
  if (!Exists(db, table)) return out;
  db.With([&](db::Conn& conn) {
    conn.Query(sql, params, [&](const db::Row& r) { out.push_back(r.Text(0)); });
  });
  return out;
}

void FindFirst(db::Database& db, const db::Table& table, const Equal& equal,
               const std::function<void(const db::Row&)>& onRow) {
  std::string columns;
  // Columns are listed in definition order, so onRow can read them by their index in
  // table.columns.
  for (const auto& c : table.columns) columns += (columns.empty() ? "" : ", ") + c.name;
  db::Params params;
  const std::string sql =
      "SELECT " + columns + " FROM " + table.name + where(equal, params) + " ORDER BY id LIMIT 1";
  bool found = false;
  db.With([&](db::Conn& conn) {
    conn.Query(sql, params, [&](const db::Row& r) {
      found = true;
      onRow(r);
    });
  });
  if (!found) RecordNotFound(sql);
}

}  // namespace movra::model::directory
