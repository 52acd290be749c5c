// What the benchmarks that run movra's own programs share: their command
// lines and the peak memory of a process they started.
#pragma once

#include <sys/types.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace movra::bench {

// Reads "--name value" pairs into the named strings and sets the named
// flags that stand alone; an unknown name or a missing value prints the
// reason and the usage line and exits with 2.
void ParseOptions(int argc, char** argv,
                  std::initializer_list<std::pair<const char*, std::string*>> options,
                  const char* usage,
                  std::initializer_list<std::pair<const char*, bool*>> flags = {});

// The peak resident memory of a running (or not yet reaped) process, in KB.
long PeakKB(pid_t pid);
// Its resident memory now, in KB.
long ResidentKB(pid_t pid);

// Starts argv in the folder cwd, its output and errors appended to the file
// log.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& cwd, const std::string& log);
// Waits for a started process: its exit status, or 128 + the signal that
// ended it.
int Wait(pid_t pid);

}  // namespace movra::bench
