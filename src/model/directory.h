// A directory table (fund schemes and the like) replaced as a whole and read
// back by equality on its columns. Table and column names come from the
// program's own table definitions; values are always bound.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "db/value.h"

namespace movra::model::directory {

// Column name and the value it must equal.
using Equal = std::vector<std::pair<std::string, db::Value>>;

// Whether the table has been created (a table is made by the sync that
// first fills it).
bool Exists(db::Database& db, const db::Table& table);
// The same on a connection already taken (inside a transaction).
bool Exists(db::Conn& conn, const std::string& name);
// Number of rows; 0 before the table exists.
int64_t Count(db::Database& db, const db::Table& table);
// Replaces the whole table, in one transaction, with rows holding the text
// of every column after the first (the id).
void ReplaceAll(db::Database& db, const db::Table& table,
                const std::vector<std::vector<std::string>>& rows);
// One text column of the matching rows (all rows for no condition),
// DISTINCT when asked; none before the table exists.
std::vector<std::string> Texts(db::Database& db, const db::Table& table, const std::string& column,
                               const Equal& equal, bool distinct = false);
// Hands the first matching row (by id) with every column in table order to
// onRow; none is fatal.
void FindFirst(db::Database& db, const db::Table& table, const Equal& equal,
               const std::function<void(const db::Row&)>& onRow);

}  // namespace movra::model::directory
