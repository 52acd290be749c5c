// Runs a piece of code in a child process whose standard input and output
// are a fresh pseudo-terminal, and types keys into it: the way to test the
// interactive selection list as a user meets it.
#pragma once

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "log/log.h"
#include "utils/error.h"

namespace movra::testing {

struct PtyStep {
  std::string waitFor;  // typed once this text has appeared on the screen
  std::string keys;
};

struct PtyRun {
  bool finished = false;  // false when the child had to be killed
  int exitCode = -1;
  std::string result;  // the child's report, or "fatal: <text>"
  std::string screen;  // everything the child wrote to the terminal
};

inline PtyRun RunOnPty(const std::function<std::string()>& child, const std::vector<PtyStep>& steps,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  PtyRun run;
  int report[2];
  if (::pipe(report) != 0) return run;
  winsize size{};
  size.ws_row = 40;
  size.ws_col = 100;
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return run;
  if (pid == 0) {
    ::close(report[0]);
    std::string text;
    int code = 0;
    try {
      text = child();
    } catch (const movra::Error& e) {
      text = std::string("fatal: ") + e.what();
      code = 1;
    } catch (const std::exception& e) {
      text = std::string("exception: ") + e.what();
      code = 2;
    }
    size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::write(report[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    ::_exit(code);
  }
  ::close(report[1]);

  auto deadline = std::chrono::steady_clock::now() + limit;
  auto msLeft = [&] {
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(
                   deadline - std::chrono::steady_clock::now())
                   .count());
  };
  size_t step = 0, searchFrom = 0;
  bool masterOpen = true;
  char buffer[4096];
  // Until the child closes its report (it is done), keep reading the screen
  // so that the child never blocks on a full terminal, and type each step.
  for (bool reportOpen = true; reportOpen && msLeft() > 0;) {
    pollfd fds[2] = {{masterOpen ? master : -1, POLLIN, 0}, {report[0], POLLIN, 0}};
    if (::poll(fds, 2, std::max(msLeft(), 1)) <= 0) continue;
    if (fds[0].revents) {
      ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n > 0)
        run.screen.append(buffer, size_t(n));
      else
        masterOpen = false;  // EIO once the child has gone
    }
    if (fds[1].revents) {
      ssize_t n = ::read(report[0], buffer, sizeof buffer);
      if (n > 0)
        run.result.append(buffer, size_t(n));
      else
        reportOpen = false;
    }
    while (masterOpen && step < steps.size()) {
      size_t at = run.screen.find(steps[step].waitFor, searchFrom);
      if (at == std::string::npos) break;
      searchFrom = at + steps[step].waitFor.size();
      const std::string& keys = steps[step].keys;
      if (::write(master, keys.data(), keys.size()) < 0) break;
      ++step;
    }
  }
  for (pollfd fd{master, POLLIN, 0}; masterOpen && ::poll(&fd, 1, 100) > 0;) {
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    run.screen.append(buffer, size_t(n));
  }

  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) == 0) {
    auto left = deadline - std::chrono::steady_clock::now();
    while (left.count() > 0 && ::waitpid(pid, &status, WNOHANG) == 0) {
      ::usleep(10000);
      left = deadline - std::chrono::steady_clock::now();
    }
    if (left.count() <= 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
  }
  run.finished = WIFEXITED(status);
  if (run.finished) run.exitCode = WEXITSTATUS(status);
  ::close(master);
  ::close(report[0]);
  return run;
}

}  // namespace movra::testing
