// The simulator's HTTP server: every simulated service on one port, plus the
// control endpoints under /_sim/.
#pragma once

#include <httplib.h>

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "faults.h"
#include "responses.h"
#include "series.h"

namespace movra::marketsim {

struct Options {
  std::string host = "127.0.0.1";
  int port = 0;
  std::optional<Day> today;  // the last day of every series; the current UTC day when unset
  bool verbose = false;
  std::vector<Rule> faults;
};

class Server {
 public:
  explicit Server(Options options);

  // Binds the listening socket; returns the port, or -1 when it cannot bind.
  int Bind();
  // Serves until Stop(); false when the server could not run.
  bool Run();
  bool Running() const;
  void Stop();

 private:
  struct Request {
    std::string method, path, body;
    std::vector<std::pair<std::string, std::string>> query, headers;
  };

  void Route();
  void Serve(const httplib::Request& req, httplib::Response& res, Endpoint endpoint,
             const std::string& code, const std::function<Answer(Fault)>& build);
  void Record(const httplib::Request& req);
  Day CurrentDay() const;

  Options options_;
  httplib::Server http_;
  Faults faults_;
  std::mutex requestsMu_;
  std::deque<Request> requests_;
};

}  // namespace movra::marketsim
