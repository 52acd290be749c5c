// The peak resident memory of a running (or not yet reaped) process.
#pragma once

#include <sys/types.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace movra::bench {

// VmHWM of /proc/<pid>/status in kB; 0 once the process is gone.
inline long PeakRssKB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

}  // namespace movra::bench
