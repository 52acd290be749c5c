// Runs a program as a child process for the integration tests: a chosen
// working directory, an environment built from scratch, both outputs kept.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/tempdir.h"

namespace movra::testing {

struct ProcessResult {
  int status = -1;  // exit status; 128 + signal number when killed
  std::string out;
  std::string err;
};

// The environment holds PATH and HOME of the test process plus `env`.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                         const std::map<std::string, std::string>& env = {},
                         int timeoutSeconds = 120);

// Starts a program like RunProcess with both outputs discarded, and returns
// at once; WaitProcess gives its exit status (128 + signal number when killed).
pid_t StartProcess(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                   const std::map<std::string, std::string>& env = {});
int WaitProcess(pid_t pid);

// The movra binary under test.
ProcessResult RunMovra(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                       const std::map<std::string, std::string>& env = {});

}  // namespace movra::testing
