/*
 * Starts programs by fork and exec and turns their wait status into one number. The launching
 * functions share spawn, which builds the environment and wires the three standard descriptors.
 * RunProcess drains both pipes through one poll loop until they reach end of file and then reaps
 * the child, so a program that fills one pipe can't stall while the other is being read. A pid
 * from StartProcess has to be passed to WaitProcess, or the ended child stays a zombie.
 */
#include "cli/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace movra::testing {

namespace {

// A child running argv in cwd with the environment of RunProcess; its
// standard output and error go to out and err (-1: /dev/null).
pid_t spawn(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
            const std::map<std::string, std::string>& env, int out, int err) {
  std::map<std::string, std::string> vars;
  for (const char* name : {"PATH", "HOME"})
    if (const char* v = std::getenv(name)) vars[name] = v;
  // Written after PATH and HOME, so an entry of env with one of those names replaces the inherited
  // value.
  for (const auto& [k, v] : env) vars[k] = v;
  std::vector<std::string> envText;
  for (const auto& [k, v] : vars) envText.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);

  // The strings and pointer arrays are finished before fork, so the child has nothing left to
  // allocate. argp and envp point into args and envText, which must not change from here on.
  std::string dir = cwd.string();
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    // Copies made by dup2 don't carry close-on-exec: the program keeps 0, 1 and 2, while the pipe
    // ends opened with O_CLOEXEC vanish at exec.
    dup2(out >= 0 ? out : devnull, 1);
    dup2(err >= 0 ? err : devnull, 2);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execvpe(argp[0], argp.data(), envp.data());
    _exit(127);
  }
  return pid;
}

}  // namespace

pid_t StartProcess(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                   const std::map<std::string, std::string>& env) {
  return spawn(argv, cwd, env, -1, -1);
}

int WaitProcess(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by SIGKILL (9) gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                         const std::map<std::string, std::string>& env, int timeoutSeconds) {
  int outPipe[2], errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  pid_t pid = spawn(argv, cwd, env, outPipe[1], errPipe[1]);
  // The parent must drop its write ends, or the reads below would not see end of file.
  close(outPipe[1]);
  close(errPipe[1]);

  ProcessResult result;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int remaining = 2;
  bool killed = false;
  while (remaining > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    // Past the deadline the child is killed once; the loop goes on in polls of 100 ms to collect
    // what is still in the pipes.
    if (left <= 0 && !killed) {
      kill(pid, SIGKILL);
      killed = true;
    }
    if (poll(fds, 2, left > 0 ? static_cast<int>(left) : 100) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[65536];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll skips negative descriptors, so a finished pipe stops waking the loop.
        fds[i].fd = -1;
        --remaining;
      }
    }
  }
  result.status = WaitProcess(pid);
  return result;
}

ProcessResult RunMovra(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                       const std::map<std::string, std::string>& env) {
  std::vector<std::string> argv = {MOVRA_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv, cwd, env);
}

}  // namespace movra::testing
