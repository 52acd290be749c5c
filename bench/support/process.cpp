/*
 * Parses benchmark command lines and runs child processes with fork and exec, reading their memory
 * use from Linux's /proc. A caller passes the pid from Spawn to PeakKB or ResidentKB while the
 * child lives, and at the end to Wait, which reaps it. After that the pid no longer belongs to
 * that child.
 */
#include "support/process.h"

#include <sys/wait.h>
#include <unistd.h>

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
    for (const auto& [name, value] : flags)
      if (arg == name) flag = value;
    if (flag) {
      *flag = true;
      continue;
    }
    // Checked before the name is looked up, so an unknown name at the end of the line is reported
    // as a missing value.
    if (i + 1 >= argc) fail("missing value for " + arg);
    std::string* target = nullptr;
    for (const auto& [name, value] : options)
      if (arg == name) target = value;
    if (!target) fail("unknown argument " + arg);
    *target = argv[++i];
  }
}

namespace {

// The field must include its colon: strtol then skips the blanks and stops at the unit, so "VmRSS:
// 5120 kB" gives 5120. An absent file or line gives 0.
long statusKB(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + field.size(), nullptr, 10);
  return 0;
}

}  // namespace

long PeakKB(pid_t pid) { return statusKB(pid, "VmHWM:"); }
long ResidentKB(pid_t pid) { return statusKB(pid, "VmRSS:"); }

pid_t Spawn(const std::vector<std::string>& argv, const std::string& cwd, const std::string& log) {
  pid_t pid = fork();
  if (pid == 0) {
    // Opened before chdir, so a relative log path counts from the caller's folder, not from cwd.
    std::FILE* out = std::freopen(log.c_str(), "a", stdout);
    if (!out || dup2(fileno(stdout), 2) < 0 || chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails; Wait then returns 127, against 126 for a failed setup.
    _exit(127);
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace movra::bench
