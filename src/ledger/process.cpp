#include "ledger/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern char** environ;

namespace movra::ledger::process {
namespace {

std::string errnoText(int err) {
  std::string text = std::strerror(err);
  if (!text.empty()) text[0] = char(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// 0 when path is a file with an execute bit, else the errno that explains why not.
int checkExecutable(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if ((st.st_mode & 0111) == 0) return EACCES;
  return 0;
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The child's side of a start, between fork and exec: only calls that are
// safe there (no allocation, no lock). The limits are set before the
// program runs, as programs such as hledger size their heap by them at
// start. An exec that fails sends its errno through `status`.
[[noreturn]] void startChild(const char* program, char* const argv[], char* const envp[], int out,
                             int err, int status, uint64_t memoryLimit) {
  // It leads a process group of its own, so that stopping it stops
  // whatever it started (a wrapper script's programs, for one).
  ::setpgid(0, 0);
  // The child starts with no blocked signals and SIGPIPE at its default,
  // whatever the server has set up for itself.
  sigset_t empty;
  sigemptyset(&empty);
  ::sigprocmask(SIG_SETMASK, &empty, nullptr);
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &defaults, nullptr);
  int input = ::open("/dev/null", O_RDONLY);
  bool ready = input >= 0 && ::dup2(input, 0) == 0 && ::dup2(out, 1) == 1 && ::dup2(err, 2) == 2;
  struct rlimit noCore = {0, 0};
  ready = ready && ::setrlimit(RLIMIT_CORE, &noCore) == 0;
  if (ready && memoryLimit > 0) {
    struct rlimit memory = {rlim_t(memoryLimit), rlim_t(memoryLimit)};
    ready = ::setrlimit(RLIMIT_AS, &memory) == 0;
  }
  if (ready) ::execve(program, argv, envp);
  int error = errno;
  while (::write(status, &error, sizeof error) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

}  // namespace

LookupResult LookPath(const std::string& name) {
  LookupResult result;
  auto fail = [&](const std::string& why) {
    result.error = "exec: \"" + name + "\": " + why;
    return result;
  };
  if (name.empty()) return fail("executable file not found in $PATH");
  if (name.find('/') != std::string::npos) {
    int err = checkExecutable(name);
    if (err != 0) return fail("stat " + name + ": " + errnoText(err));
    result.path = name;
    return result;
  }
  const char* env = std::getenv("PATH");
  std::string path = env ? env : "";
  size_t start = 0;
  while (start <= path.size()) {
    size_t colon = path.find(':', start);
    if (colon == std::string::npos) colon = path.size();
    std::string dir = path.substr(start, colon - start);
    start = colon + 1;
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + name;
    if (checkExecutable(candidate) != 0) continue;
    if (candidate[0] != '/')
      return fail("cannot run executable found relative to current directory");
    result.path = std::move(candidate);
    return result;
  }
  return fail("executable file not found in $PATH");
}

bool Result::OutOfMemory() const {
  if (memoryLimit == 0 || startError || timedOut || Succeeded()) return false;
  for (std::string_view sign : {"bad_alloc", "out of memory", "Cannot allocate memory",
                                "memory exhausted", "heap overflow"})
    if (err.find(sign) != std::string::npos) return true;
  if (!signaled) return false;
  // A crash far below the limit is of another cause (a stack overflow, say).
  int signal = status - 128;
  return (signal == SIGSEGV || signal == SIGABRT || signal == SIGBUS) &&
         peakResident >= memoryLimit / 2;
}

std::string Result::StatusText() const {
  if (startError) return *startError;
  if (OutOfMemory()) {
    std::string how =
        signaled ? " (it ended with signal " + std::to_string(status - 128) + ")" : "";
    return program + " stopped at its memory limit of " + std::to_string(memoryLimit >> 20) +
           " MB" + how + "; if the journal needs more, raise program_memory_limit_mb in movra.yaml";
  }
  if (timedOut)
    return program + " did not finish within " +
           (timedOut->count() % 1000 == 0 ? std::to_string(timedOut->count() / 1000) + " s"
                                          : std::to_string(timedOut->count()) + " ms") +
           " and was stopped";
  if (signaled) {
    const char* name = ::strsignal(status - 128);
    std::string text = name ? name : "signal " + std::to_string(status - 128);
    for (auto& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return "signal: " + text;
  }
  return "exit status " + std::to_string(status);
}

std::vector<std::string> MinimalEnvironment() {
  std::vector<std::string> env;
  bool charset = false;
  for (const char* name : {"PATH", "TZ", "LANG", "LC_ALL", "LC_CTYPE"}) {
    const char* value = std::getenv(name);
    if (!value) continue;
    env.push_back(std::string(name) + "=" + value);
    charset = charset || name[0] == 'L';
  }
  // hledger reads its files in the locale's encoding and refuses UTF-8 text
  // under the C locale.
  if (!charset) env.push_back("LANG=C.UTF-8");
  return env;
}

Running::Running(const std::string& name, const std::vector<std::string>& args,
                 const Options& options) {
  result_.program = name;
  LookupResult found = LookPath(name);
  if (!found.path) {
    result_.startError = std::move(found.error);
    result_.notFound = true;
    return;
  }
  const std::string& program = *found.path;

  // Close-on-exec keeps the pipes out of children that other threads start
  // meanwhile; a stray copy of a write end would hold our reads open.
  int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
    int err = errno;
    for (int* fd : {&outPipe[0], &outPipe[1], &errPipe[0], &errPipe[1]}) closeFd(*fd);
    result_.startError = "pipe: " + errnoText(err);
    return;
  }

  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(name.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  std::vector<char*> envp;
  if (options.environment) {
    for (const auto& e : *options.environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
  }
  char* const* environment = options.environment ? envp.data() : environ;

  // The exec's errno comes back here; a successful exec closes it.
  int status[2] = {-1, -1};
  if (::pipe2(status, O_CLOEXEC) != 0) {
    int err = errno;
    for (int* fd : {&outPipe[0], &outPipe[1], &errPipe[0], &errPipe[1]}) closeFd(*fd);
    result_.startError = "pipe: " + errnoText(err);
    return;
  }
  pid_t pid = ::fork();
  if (pid == 0)
    startChild(program.c_str(), argv.data(), environment, outPipe[1], errPipe[1], status[1],
               options.memoryLimit);
  int spawned = pid < 0 ? errno : 0;
  closeFd(outPipe[1]);
  closeFd(errPipe[1]);
  closeFd(status[1]);
  if (pid > 0) {
    int error = 0;
    ssize_t n;
    while ((n = ::read(status[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (n == sizeof error) {
      spawned = error;
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
  closeFd(status[0]);
  if (spawned != 0) {
    closeFd(outPipe[0]);
    closeFd(errPipe[0]);
    result_.startError = "fork/exec " + program + ": " + errnoText(spawned);
    return;
  }
  // A larger pipe lets the child write on while its reader is held up for
  // a moment (a database commit, say); refused, the default stays.
  ::fcntl(outPipe[0], F_SETPIPE_SZ, 1 << 20);
  int size = ::fcntl(outPipe[0], F_GETPIPE_SZ);
  if (size > 0) pipeSize_ = size_t(size);
  result_.memoryLimit = options.memoryLimit;
  pid_ = pid;
  fds_[0] = outPipe[0];
  fds_[1] = errPipe[0];
  limited_ = options.timeLimit.count() > 0;
  limit_ = options.timeLimit;
  deadline_ = std::chrono::steady_clock::now() + options.timeLimit;
}

namespace {

// The child and every process of its group.
void killGroup(pid_t pid) {
  if (::kill(-pid, SIGKILL) != 0) ::kill(pid, SIGKILL);
}

}  // namespace

Running::~Running() {
  closeFd(fds_[0]);
  closeFd(fds_[1]);
  if (pid_ <= 0) return;
  killGroup(pid_);
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Waits for either stream and reads standard error when it is ready. True
// when standard output can be read (or has ended); false once there is
// nothing more to read: both streams ended, or the time limit stopped the
// child and its descendants had their moment more.
bool Running::PollOnce() {
  using Clock = std::chrono::steady_clock;
  while (fds_[0] >= 0 || fds_[1] >= 0) {
    int wait = -1;
    if (limited_) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now());
      if (left.count() <= 0) {
        if (result_.timedOut) break;
        // Killed, the child closes its pipes at once; a descendant that
        // inherited them gets a moment more, then is read no longer.
        killGroup(pid_);
        result_.timedOut = limit_;
        deadline_ = Clock::now() + std::chrono::seconds(1);
        continue;
      }
      wait = int(std::min<long long>(left.count(), 60'000));
    }
    pollfd fds[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
    int ready = ::poll(fds, 2, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      if (limited_ && !result_.timedOut) {
        killGroup(pid_);
        result_.timedOut = limit_;
      }
      break;
    }
    if (fds_[1] >= 0 && fds[1].revents != 0) {
      char chunk[64 * 1024];
      ssize_t n = ::read(fds_[1], chunk, sizeof chunk);
      if (n > 0)
        result_.err.append(
            chunk, std::min(size_t(n), kErrorLimit - std::min(kErrorLimit, result_.err.size())));
      else if (n == 0 || (errno != EINTR && errno != EAGAIN))
        closeFd(fds_[1]);
    }
    if (fds_[0] >= 0 && fds[0].revents != 0) return true;
  }
  closeFd(fds_[0]);
  closeFd(fds_[1]);
  return false;
}

size_t Running::Read(char* into, size_t capacity) {
  if (pauseMs_ > 0 && fds_[0] >= 0) ::poll(nullptr, 0, pauseMs_);
  while (fds_[0] >= 0 && PollOnce()) {
    ssize_t n = ::read(fds_[0], into, capacity);
    if (n > 0) {
      // The pause grows while reads find the pipe nearly empty and shrinks
      // as soon as one finds it a quarter full, far from making the
      // program wait; a full buffer means more is waiting now.
      constexpr int kLongestPauseMs = 10;
      size_t got = size_t(n);
      if (got == capacity)
        pauseMs_ = 0;
      else if (got >= pipeSize_ / 4)
        pauseMs_ /= 2;
      else if (got < pipeSize_ / 16)
        pauseMs_ = std::min(kLongestPauseMs, std::max(1, 2 * pauseMs_));
      return got;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    closeFd(fds_[0]);
  }
  return 0;
}

Result Running::Finish() {
  if (pid_ <= 0) return std::move(result_);
  char rest[64 * 1024];
  while (Read(rest, sizeof rest) > 0) {
  }
  PollOnce();

  // A child may close its output and go on running; the limit holds for it too.
  using Clock = std::chrono::steady_clock;
  int wstatus = 0;
  for (auto pause = std::chrono::milliseconds(1);;) {
    bool waitForEnd = !limited_ || result_.timedOut;
    struct rusage usage {};
    pid_t done = ::wait4(pid_, &wstatus, waitForEnd ? 0 : WNOHANG, &usage);
    if (done == pid_) result_.peakResident = uint64_t(usage.ru_maxrss) << 10;
    if (done == pid_) break;
    if (done < 0) {
      if (errno == EINTR) continue;
      result_.startError = "wait: " + errnoText(errno);
      pid_ = -1;
      return std::move(result_);
    }
    if (Clock::now() >= deadline_) {
      killGroup(pid_);
      result_.timedOut = limit_;
      continue;
    }
    ::poll(nullptr, 0, int(pause.count()));
    pause = std::min(2 * pause, std::chrono::milliseconds(50));
  }
  pid_ = -1;
  if (WIFSIGNALED(wstatus)) {
    result_.signaled = true;
    result_.status = 128 + WTERMSIG(wstatus);
  } else {
    result_.status = WEXITSTATUS(wstatus);
  }
  return std::move(result_);
}

Result Run(const std::string& name, const std::vector<std::string>& args, const Options& options) {
  Running child(name, args, options);
  // The buffer is grown ahead so that its zero fill is paid once per doubling.
  constexpr size_t kMinChunk = 64 * 1024;
  std::string out;
  size_t used = 0;
  for (;;) {
    if (out.size() - used < kMinChunk) out.resize(std::max(2 * out.size(), used + kMinChunk));
    size_t n = child.Read(out.data() + used, out.size() - used);
    if (n == 0) break;
    used += n;
  }
  out.resize(used);
  Result result = child.Finish();
  result.out = std::move(out);
  return result;
}

}  // namespace movra::ledger::process
