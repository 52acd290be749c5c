/*
 * Parses a benchmark's command line into the caller's variables and reads a process's peak memory
 * from /proc.
 */
#include "support/process.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace movra::bench {

void ParseOptions(int argc, char** argv,
                  std::initializer_list<std::pair<const char*, std::string*>> options,
                  const char* usage, std::initializer_list<std::pair<const char*, bool*>> flags) {
  auto fail = [&](const std::string& why) {
    std::fprintf(stderr, "%s\nusage: %s\n", why.c_str(), usage);
    std::exit(2);
  };
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool* flag = nullptr;
    // Flags are matched first, so one may come last without tripping the missing-value check
    // below.
    for (const auto& [name, value] : flags)
      if (arg == name) flag = value;
    if (flag) {
      *flag = true;
      continue;
    }
    // Checked before the name, so an unknown name in last place is reported as lacking a value.
    if (i + 1 >= argc) fail("missing value for " + arg);
    std::string* target = nullptr;
    for (const auto& [name, value] : options)
      if (arg == name) target = value;
    if (!target) fail("unknown argument " + arg);
    *target = argv[++i];
  }
}

long PeakKB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  // Skips the six characters of the label; strtol passes the blanks and stops at the unit.
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

}  // namespace movra::bench
