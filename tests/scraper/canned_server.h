// A loopback HTTP server for fetcher tests: canned answers per path, and a
// record of every request it was sent.
#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace movra::testing {

struct SeenRequest {
  std::string method;
  std::string path;
  std::string query;  // the raw query text, without '?'
  httplib::Headers headers;
  std::string body;

  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

class CannedServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  CannedServer() = default;
  ~CannedServer() { Stop(); }
  CannedServer(const CannedServer&) = delete;
  CannedServer& operator=(const CannedServer&) = delete;

  // Answers a GET of this exact path with a body (status 200 unless given).
  void Get(const std::string& path, std::string body, int status = 200,
           std::string type = "application/json") {
    GetWith(path, [=](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(body, type.c_str());
    });
  }
  void GetWith(const std::string& path, Handler handler) {
    server_.Get(path, recorded(std::move(handler)));
  }
  void PostWith(const std::string& path, Handler handler) {
    server_.Post(path, recorded(std::move(handler)));
  }

  // Starts serving on a free loopback port.
  void Start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop() that comes before the accept loop runs would be lost.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void Stop() {
    if (thread_.joinable()) {
      server_.stop();
      thread_.join();
    }
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

  std::vector<SeenRequest> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  // Requests are recorded before the answer is sent, so a test sees them as
  // soon as its fetch returns.
  Handler recorded(Handler handler) {
    return [this, handler](const httplib::Request& req, httplib::Response& res) {
      std::string query;
      auto q = req.target.find('?');
      if (q != std::string::npos) query = req.target.substr(q + 1);
      {
        std::lock_guard lock(mutex_);
        seen_.push_back({req.method, req.path, query, req.headers, req.body});
      }
      handler(req, res);
    };
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<SeenRequest> seen_;
};

}  // namespace movra::testing
