// The values the database layer binds to statements, light enough for the
// headers that build queries without using the database.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "utils/time.h"

namespace movra::db {

// A bound parameter. A Time binds as its stored text, in its own zone.
using Value = std::variant<std::nullptr_t, int64_t, double, std::string, Time>;
using Params = std::vector<Value>;

// Text of the failure of a selection that finds no row.
inline constexpr const char* kRecordNotFound = "record not found";

class Conn;
class Database;
class Row;
struct Table;

using DB = std::shared_ptr<Database>;

}  // namespace movra::db
