// The kept answers written beside the database, so that a start serves the
// answers the last run built instead of building them again. The file is
// stamped with what the answers were built from (the program, the
// configuration, the journal's read note and the count of the database's
// changes) and checksummed: an answer is read back only from a whole,
// undamaged file whose stamp is that of the database as it is now.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http/cache/answer.h"

namespace movra::store {
class Store;
}

namespace movra::http::cache {

struct KeptAnswer {
  std::string key;
  std::optional<std::string> stamp;  // of its route's other inputs
  std::shared_ptr<const Answer> answer;
};

// Where the answers of the store's database are kept; empty for a private
// temporary database.
std::string KeptPath(const store::Store& store);

// What the store's data is now, as the stamp of the answers built from it.
// Reads the database.
std::string DataStamp(store::Store& store);

// Writes the answers, stamped, in place of the file at path (through a file
// beside it, so that a reader never sees half of it); false when it could
// not be written.
bool WriteKept(const std::string& path, const std::string& stamp,
               const std::vector<KeptAnswer>& answers);

// The answers of the file at path when it is whole and its stamp is this
// one; none when there is no such file, and none (logged) when it is damaged
// or stamped otherwise. Each keeps its entity tag: the bytes are those the
// tag was given to.
std::vector<KeptAnswer> ReadKept(const std::string& path, const std::string& stamp);

}  // namespace movra::http::cache
