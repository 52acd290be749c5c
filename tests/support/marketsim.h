// Runs tools/marketsim as a child process on a free loopback port for the
// length of a test, so that fetchers can be pointed at it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace movra::testsupport {

class MarketSim {
 public:
  // Extra command-line arguments, e.g. {"--today", "2024-06-14"} or
  // {"--fault", "html-500@cii"}. Throws std::runtime_error when the simulator
  // does not come up within a few seconds.
  explicit MarketSim(std::vector<std::string> args = {});
  ~MarketSim();
  MarketSim(const MarketSim&) = delete;
  MarketSim& operator=(const MarketSim&) = delete;

  int Port() const { return port_; }
  std::string Host() const { return "127.0.0.1"; }
  std::string BaseURL() const;  // http://127.0.0.1:PORT

  // The service variables, each naming this simulator: for a child
  // process's environment ("MOVRA_AMFI_URL=http://...") or, with
  // ExportURLs, for fetchers running in the test process itself.
  std::vector<std::string> Environment() const;
  void ExportURLs() const;

  // Turns a broken answer on (see tools/marketsim/README.md): endpoint and
  // code narrow it, times > 0 spoils only that many answers. False when the
  // simulator refused the switch.
  bool SetFault(const std::string& name, const std::string& endpoint = "",
                const std::string& code = "", int times = 0) const;
  // Clears every fault and the request log.
  void Reset() const;

  // Sends SIGTERM and waits; the exit status, or -1 when the process did not
  // exit by itself (it is then killed).
  int Stop();

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string dir_;
};

}  // namespace movra::testsupport
