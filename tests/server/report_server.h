// Serves a single report's routes on a free loopback port, for tests that
// look at the HTTP answer of one route group.
#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <thread>

namespace movra::testing {

class RouteGroupServer {
 public:
  explicit RouteGroupServer(const std::function<void(httplib::Server&)>& registerRoutes) {
    registerRoutes(srv_);
    port_ = srv_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { srv_.listen_after_bind(); });
    while (!srv_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~RouteGroupServer() {
    srv_.stop();
    thread_.join();
  }
  RouteGroupServer(const RouteGroupServer&) = delete;
  RouteGroupServer& operator=(const RouteGroupServer&) = delete;

  httplib::Result Get(const std::string& path) const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(60);
    return c.Get(path.c_str());
  }

 private:
  httplib::Server srv_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace movra::testing
