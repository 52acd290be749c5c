// Runs movra's server in-process on a free loopback port for a test.
#pragma once

#include <httplib.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "db/db.h"
#include "server/server.h"

namespace movra::testing {

class TestServer {
 public:
  explicit TestServer(db::DB db, const std::string& listenHost = "127.0.0.1") {
    server::Setup(srv_, std::move(db), listenHost);
    std::promise<int> bound;
    auto port = bound.get_future();
    thread_ = std::thread(
        [&] { server::Serve(srv_, "127.0.0.1", 0, [&](int p) { bound.set_value(p); }); });
    port_ = port.get();
    // stop() does nothing until the server has started accepting.
    while (!srv_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~TestServer() {
    srv_.stop();
    thread_.join();
  }
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int port() const { return port_; }
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(60);
    return c;
  }

 private:
  httplib::Server srv_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace movra::testing
