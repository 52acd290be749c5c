// The files of `movra init`: the demo workspace's configuration and its
// journal, priced with NAV histories fetched from the market-data services.
#pragma once

#include <string>

#include "utils/result.h"

namespace movra::cli::init {

// Write dir/movra.yaml and dir/personal.ledger (rw-r--r--, replacing them).
// The journal's file is opened only once its text is complete.
Status GenerateConfigFile(const std::string& dir);
Status GenerateJournalFile(const std::string& dir);

}  // namespace movra::cli::init
