/*
 * Runs the marketsim binary as a child process and controls it over HTTP. The constructor returns
 * only once the child has written its port to a file in a private temporary directory; the URLs
 * and requests of the other methods depend on that port. Stop ends and reaps the child, and the
 * destructor calls it before removing the directory.
 */
#include "support/marketsim.h"

#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace movra::testsupport {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const char* kVariables[] = {"MOVRA_AMFI_URL", "MOVRA_MFNAV_URL", "MOVRA_YAHOO_URL",
                            "MOVRA_LUMORA_URL"};

}  // namespace

MarketSim::MarketSim(std::vector<std::string> args) {
  // mkdtemp replaces the X characters in place, so it needs a writable string.
  std::string tmpl = (fs::temp_directory_path() / "movra-marketsim-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("marketsim: cannot make a directory");
  dir_ = tmpl;
  fs::path portFile = fs::path(dir_) / "port";
  fs::path log = fs::path(dir_) / "log";

  // Port 0 asks for a free port, which the child then reports through the port file.
  std::vector<std::string> argv = {
      MOVRA_MARKETSIM_BINARY, "--host",         "127.0.0.1", "--port", "0",
      "--port-file",          portFile.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  // The pointers refer into argv, so they are taken only after its last insertion; posix_spawn
  // needs the closing null.
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Standard error joins standard output in the log, which supplies the message if the child exits
  // early.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  int rc = posix_spawn(&pid_, cargv[0], &actions, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    pid_ = -1;
    // A constructor that throws gets no destructor call, so each failure path removes the
    // directory itself.
    fs::remove_all(dir_);
    throw std::runtime_error(std::string("marketsim: cannot start ") + MOVRA_MARKETSIM_BINARY);
  }

  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    int status = 0;
    // This wait has already reaped the child, so the pid must not be used again.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      std::string output = ReadFile(log);
      fs::remove_all(dir_);
      throw std::runtime_error("marketsim exited at start: " + output);
    }
    if (fs::exists(portFile)) {
      port_ = std::atoi(ReadFile(portFile).c_str());
      // The file can exist before its number is written; empty text reads as 0 and the loop goes
      // on.
      if (port_ > 0) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Stop();
  fs::remove_all(dir_);
  throw std::runtime_error("marketsim did not write its port in time");
}

MarketSim::~MarketSim() {
  Stop();
  if (!dir_.empty()) {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
}

std::string MarketSim::BaseURL() const { return "http://" + Host() + ":" + std::to_string(port_); }

std::vector<std::string> MarketSim::Environment() const {
  std::vector<std::string> env;
  for (const char* name : kVariables) env.push_back(std::string(name) + "=" + BaseURL());
  return env;
}

// Sets the variables in this process, whereas Environment only returns them as text.
void MarketSim::ExportURLs() const {
  for (const char* name : kVariables) setenv(name, BaseURL().c_str(), 1);
}

bool MarketSim::SetFault(const std::string& name, const std::string& endpoint,
                         const std::string& code, int times) const {
  httplib::Params params = {{"name", name}};
  // Empty strings and a count of zero or less are left out of the request.
  if (!endpoint.empty()) params.emplace("endpoint", endpoint);
  if (!code.empty()) params.emplace("code", code);
  if (times > 0) params.emplace("times", std::to_string(times));
  httplib::Client client(Host(), port_);
  auto res = client.Post(httplib::append_query_params("/_sim/fault", params), "", "text/plain");
  return res && res->status == 200;
}

void MarketSim::Reset() const {
  httplib::Client client(Host(), port_);
  auto res = client.Post("/_sim/reset", "", "text/plain");
  if (!res || res->status != 200) throw std::runtime_error("marketsim: reset failed");
}

int MarketSim::Stop() {
  // Makes a second call harmless, and keeps kill from getting 0 or -1, which address whole groups
  // of processes.
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  int status = 0;
  auto deadline = Clock::now() + std::chrono::seconds(5);
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      // After five seconds the child is killed, and the blocking wait reaps it.
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      pid_ = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace movra::testsupport
