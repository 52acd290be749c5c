// Actions of the commands that live in their own files: the demo workspace
// and the scheme searches.
#pragma once

#include "utils/result.h"

namespace movra::config {
class Config;
}

namespace movra::cli {

// Writes movra.yaml and personal.ledger into the working directory.
Status RunInit();
// Interactive scheme searches; `update` forces a fresh directory download.
Status RunSearchMutualFund(const config::Config& config, bool update);
Status RunSearchNPS(const config::Config& config, bool update);

}  // namespace movra::cli
