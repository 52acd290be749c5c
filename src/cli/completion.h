// Shell completion scripts generated from the command tree.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace movra::cli {

// A bash script that completes the commands and flags of `root`, the path
// after --config, and the command names after `help`.
std::string BashCompletion(const CLI::App& root);

}  // namespace movra::cli
