// marketsim: movra's local stand-in for the market-data web services. It
// answers the AMFI download, the mutual-fund NAV service, the Lumora data
// service and the Yahoo chart service on one loopback port with
// deterministic synthetic data.

#include <pthread.h>
#include <signal.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "server.h"

namespace {

bool WritePortFile(const std::string& path, int port) {
  // Written aside and renamed, so that a reader never sees a partial number.
  std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::trunc);
    out << port << "\n";
    if (!out.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace movra::marketsim;

  Options options;
  std::string portFile, today;
  std::vector<std::string> faults;

  CLI::App app{"Local simulator of the market-data web services that movra reads."};
  app.add_option("--host", options.host, "Address to listen on")->capture_default_str();
  app.add_option("--port", options.port, "Port to listen on; 0 picks a free one")
      ->capture_default_str();
  app.add_option("--port-file", portFile, "Write the port here once listening");
  app.add_option("--fault", faults,
                 "Answer badly: NAME, NAME@ENDPOINT, NAME@ENDPOINT/CODE or NAME@/PATH-PREFIX");
  app.add_option("--today", today, "Last day of every series (YYYY-MM-DD); default: today, UTC");
  app.add_flag("--verbose", options.verbose, "Log every request to standard error");
  CLI11_PARSE(app, argc, argv);

  for (const std::string& text : faults) {
    std::string error;
    auto rule = ParseRule(text, &error);
    if (!rule) {
      std::cerr << "marketsim: " << error << "\n";
      return 2;
    }
    options.faults.push_back(*rule);
  }
  if (!today.empty()) {
    options.today = ParseISODay(today);
    if (!options.today) {
      std::cerr << "marketsim: --today must be a day written YYYY-MM-DD\n";
      return 2;
    }
  }

  // Block the stop signals before any thread starts, so that only the waiter
  // below receives them; a peer that hangs up must not end the process.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  Server server(options);
  int port = server.Bind();
  if (port < 0) {
    std::cerr << "marketsim: cannot listen on " << options.host << ":" << options.port << "\n";
    return 1;
  }
  if (!portFile.empty() && !WritePortFile(portFile, port)) {
    std::cerr << "marketsim: cannot write " << portFile << "\n";
    return 1;
  }

  // A stop asked for before the server runs would be lost, so the waiter
  // waits for it to run.
  std::atomic<bool> ended = false;
  std::thread waiter([&] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    while (!ended) {
      if (server.Running()) {
        server.Stop();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });

  std::string host =
      options.host.find(':') != std::string::npos ? "[" + options.host + "]" : options.host;
  std::cout << "marketsim listening on http://" << host << ":" << port << std::endl;
  bool ok = server.Run();
  ended = true;

  // Wakes the waiter when the server ended for another reason than a signal.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  if (!portFile.empty()) std::filesystem::remove(portFile);
  return ok ? 0 : 1;
}
