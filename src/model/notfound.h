// The fatal end of a selection that had to find a row and found none,
// written like every failed statement: the text and the statement on
// standard output, then the fatal "record not found".
#pragma once

#include <cstdio>
#include <string_view>

#include "db/value.h"
#include "log/log.h"
#include "utils/error.h"

namespace movra::model {

[[noreturn]] inline void RecordNotFound(std::string_view sql) {
  std::printf("%s\n%.*s\n", db::kRecordNotFound, static_cast<int>(sql.size()), sql.data());
  std::fflush(stdout);
  throw movra::Error(ErrorCode::NotFound, db::kRecordNotFound);
}

}  // namespace movra::model
