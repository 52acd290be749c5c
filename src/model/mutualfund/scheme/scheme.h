// The AMFI scheme directory, table `schemes`, replaced as a whole by the
// scheme search when it is empty or asked to update.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/value.h"

namespace movra::model::mutualfund::scheme {

struct Scheme {
  uint64_t ID = 0;
  std::string AMC;
  std::string Code;
  std::string Name;
  std::string Type;
  std::string Category;
  std::string NAVName;
};

const db::Table& Table();
void Migrate(db::Database& db);

// Number of rows; 0 when the count fails.
int64_t Count(db::Database& db);
// Replaces the whole table with the list, in one transaction.
void UpsertAll(db::Database& db, const std::vector<Scheme>& schemes);
// Distinct fund houses; empty on a database error.
std::vector<std::string> GetAMCs(db::Database& db);
// NAV names of the fund house's "Open Ended" schemes; empty on a database error.
std::vector<std::string> GetNAVNames(db::Database& db, const std::string& amc);
// The first scheme (by id) with this fund house and NAV name; none is fatal.
Scheme FindScheme(db::Database& db, const std::string& amc, const std::string& navName);

}  // namespace movra::model::mutualfund::scheme
