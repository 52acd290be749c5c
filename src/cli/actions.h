// Actions of the commands that live in their own files: the demo workspace
// and the scheme searches.
#pragma once

namespace movra::config {
class Config;
}

namespace movra::cli {

// Writes movra.yaml and personal.ledger into the working directory.
void RunInit();
// Interactive scheme searches; `update` forces a fresh directory download.
void RunSearchMutualFund(const config::Config& config, bool update);
void RunSearchNPS(const config::Config& config, bool update);

}  // namespace movra::cli
