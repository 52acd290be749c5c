// Running a program found on PATH as a child process with an argument
// vector (never through a shell), its output captured whole in memory or
// read while the program is still writing it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace movra::ledger::process {

// The path of an executable named `name`, searched the way Go's
// exec.LookPath does: a name with a slash is taken as it is, otherwise each
// PATH entry is tried in order (an empty entry is the working directory).
// A program found only relative to the working directory is refused, so
// that a journal directory cannot plant its own `ledger`. On failure the
// error text reads like Go's: exec: "ledger": executable file not found in $PATH
struct LookupResult {
  std::optional<std::string> path;
  std::string error;
};
LookupResult LookPath(const std::string& name);

struct Options {
  // The child is killed once it has run this long; zero lets it run.
  std::chrono::milliseconds timeLimit{0};
  // The child's whole environment ("NAME=value" each); absent: the
  // process's own.
  std::optional<std::vector<std::string>> environment;
  // Bytes of address space the child may take (RLIMIT_AS); zero: no limit
  // of its own. Every child runs without core dumps.
  uint64_t memoryLimit = 0;
};

struct Result {
  std::string program;
  // Set when the program never ran; notFound tells a failed lookup apart
  // from a start the system refused.
  std::optional<std::string> startError;
  bool notFound = false;
  // Set when the child was killed for running past the time limit.
  std::optional<std::chrono::milliseconds> timedOut;
  // Exit status; 128 + the signal number when a signal ended the child.
  int status = -1;
  bool signaled = false;
  std::string out;
  // At most kErrorLimit bytes: the rest of a longer standard error is read
  // and dropped.
  std::string err;
  // The child's address-space limit (bytes; zero: none), and the most
  // memory it held at once (bytes).
  uint64_t memoryLimit = 0;
  uint64_t peakResident = 0;

  bool Succeeded() const { return !startError && !timedOut && !signaled && status == 0; }
  // Whether a child under a memory limit failed the way one that reached it
  // does: an allocation failure in its message, or a crash with at least
  // half the limit in use.
  bool OutOfMemory() const;
  // "exit status 1" or "signal: killed", as Go words a failed run, or
  // "ledger did not finish within 600 s and was stopped", or, for a child
  // that ran out of memory, what its limit was.
  std::string StatusText() const;
};

inline constexpr size_t kErrorLimit = 4 << 20;

// A started program whose standard output is read piece by piece, for a
// reader that parses it while the program writes: `name` with `args` (not
// including the program name), in the process's working directory with
// /dev/null as standard input. Both output pipes are drained together so
// that a child filling its standard error cannot stall. Destroyed before
// Finish, the child is killed and reaped.
class Running {
 public:
  Running(const std::string& name, const std::vector<std::string>& args,
          const Options& options = {});
  ~Running();
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

  // Waits for more standard output and copies up to `capacity` bytes of it
  // into `into`; 0 once the output has ended, the program could not start or
  // the time limit stopped it.
  size_t Read(char* into, size_t capacity);
  // Reads the rest of both streams (dropping standard output), waits for the
  // program to end or to reach the time limit, and returns how it went;
  // `out` is empty.
  Result Finish();

 private:
  bool PollOnce();

  Result result_;
  pid_t pid_ = -1;
  int fds_[2] = {-1, -1};
  // Standard output's pipe buffer, and how long a Read waits before it
  // looks at the pipe, so that a program that writes in small pieces is
  // read in larger ones rather than woken for, piece by piece.
  size_t pipeSize_ = 64 * 1024;
  int pauseMs_ = 0;
  bool limited_ = false;
  std::chrono::milliseconds limit_{0};
  std::chrono::steady_clock::time_point deadline_;
};

// Runs the program as Running does, its standard output captured whole, and
// waits for it to end or to reach the time limit.
Result Run(const std::string& name, const std::vector<std::string>& args,
           const Options& options = {});

// An environment that carries only the search path, the time zone and the
// character set of this process (UTF-8 when it names none): nothing that
// the accounting programs read as options or init files.
std::vector<std::string> MinimalEnvironment();

}  // namespace movra::ledger::process
