// The command tree of the movra executable.
#pragma once

namespace movra::cli {

// Runs the command named by the arguments; returns the exit status.
int Execute(int argc, char** argv);

}  // namespace movra::cli
