#include "ledger/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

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

// Reads what one read() returns into buffer, whose first `used` bytes are
// the output so far; the buffer is grown ahead so that its zero fill is paid
// once per doubling. False at end of file or on a read error.
bool readInto(int fd, std::string& buffer, size_t& used) {
  constexpr size_t kMinChunk = 64 * 1024;
  if (buffer.size() - used < kMinChunk)
    buffer.resize(std::max(2 * buffer.size(), used + kMinChunk));
  for (;;) {
    ssize_t n = ::read(fd, buffer.data() + used, buffer.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) used += size_t(n);
    if (n < 0 && errno == EAGAIN) return true;
    return n > 0;
  }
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

std::string Result::StatusText() const {
  if (startError) return *startError;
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

Result Run(const std::string& name, const std::vector<std::string>& args, const Options& options) {
  Result result;
  result.program = name;
  LookupResult found = LookPath(name);
  if (!found.path) {
    result.startError = std::move(found.error);
    result.notFound = true;
    return result;
  }
  const std::string& program = *found.path;

  // Close-on-exec keeps the pipes out of children that other threads start
  // meanwhile; a stray copy of a write end would hold our reads open.
  int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
    int err = errno;
    for (int* fd : {&outPipe[0], &outPipe[1], &errPipe[0], &errPipe[1]}) closeFd(*fd);
    result.startError = "pipe: " + errnoText(err);
    return result;
  }

  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(name.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);

  // The child starts with no blocked signals and SIGPIPE at its default,
  // whatever the server has set up for itself.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t empty, defaults;
  sigemptyset(&empty);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> envp;
  if (options.environment) {
    for (const auto& e : *options.environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
  }

  pid_t pid = -1;
  int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(),
                              options.environment ? envp.data() : environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  closeFd(outPipe[1]);
  closeFd(errPipe[1]);
  if (spawned != 0) {
    closeFd(outPipe[0]);
    closeFd(errPipe[0]);
    result.startError = "fork/exec " + program + ": " + errnoText(spawned);
    return result;
  }

  using Clock = std::chrono::steady_clock;
  const bool limited = options.timeLimit.count() > 0;
  auto deadline = Clock::now() + options.timeLimit;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* buffers[2] = {&result.out, &result.err};
  size_t used[2] = {0, 0};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    int wait = -1;
    if (limited) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) {
        if (result.timedOut) break;
        // Killed, the child closes its pipes at once; a descendant that
        // inherited them gets a moment more, then is read no longer.
        ::kill(pid, SIGKILL);
        result.timedOut = options.timeLimit;
        deadline = Clock::now() + std::chrono::seconds(1);
        continue;
      }
      wait = int(std::min<long long>(left.count(), 60'000));
    }
    int ready = ::poll(fds, 2, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      if (!readInto(fds[i].fd, *buffers[i], used[i])) closeFd(fds[i].fd);
    }
  }
  if (limited && !result.timedOut && (fds[0].fd >= 0 || fds[1].fd >= 0)) {
    ::kill(pid, SIGKILL);
    result.timedOut = options.timeLimit;
  }
  result.out.resize(used[0]);
  result.err.resize(used[1]);
  closeFd(fds[0].fd);
  closeFd(fds[1].fd);

  // A child may close its output and go on running; the limit holds for it too.
  int wstatus = 0;
  for (auto pause = std::chrono::milliseconds(1);;) {
    bool waitForEnd = !limited || result.timedOut;
    pid_t done = ::waitpid(pid, &wstatus, waitForEnd ? 0 : WNOHANG);
    if (done == pid) break;
    if (done < 0) {
      if (errno == EINTR) continue;
      result.startError = "wait: " + errnoText(errno);
      return result;
    }
    if (Clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      result.timedOut = options.timeLimit;
      continue;
    }
    ::poll(nullptr, 0, int(pause.count()));
    pause = std::min(2 * pause, std::chrono::milliseconds(50));
  }
  if (WIFSIGNALED(wstatus)) {
    result.signaled = true;
    result.status = 128 + WTERMSIG(wstatus);
  } else {
    result.status = WEXITSTATUS(wstatus);
  }
  return result;
}

}  // namespace movra::ledger::process
