// The NPS scheme directory, table `nps_schemes`, replaced as a whole by the
// scheme search when it is empty or asked to update.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/value.h"

namespace movra::model::nps::scheme {

struct Scheme {
  uint64_t ID = 0;
  std::string PFMName;
  std::string SchemeID;
  std::string SchemeName;
};

const db::Table& Table();
void Migrate(db::Database& db);

// Number of rows; 0 when the count fails.
int64_t Count(db::Database& db);
// Replaces the whole table with the list, in one transaction.
void UpsertAll(db::Database& db, const std::vector<Scheme>& schemes);
// Distinct fund managers; empty on a database error.
std::vector<std::string> GetPFMs(db::Database& db);
// Scheme names of one fund manager; empty on a database error.
std::vector<std::string> GetSchemeNames(db::Database& db, const std::string& pfm);
// The first scheme (by id) with this fund manager and name; none is fatal.
Scheme FindScheme(db::Database& db, const std::string& pfm, const std::string& schemeName);

}  // namespace movra::model::nps::scheme
