// movra's whole server (guards, middleware, the route table and the page
// shell) running in-process on a free loopback port, for tests that look at
// HTTP answers.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <rapidjson/document.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "http/server.h"
#include "store/store.h"

namespace movra::testing {

class TestServer {
 public:
  // The store must outlive the server.
  explicit TestServer(store::Store& store, const std::string& listenHost = "127.0.0.1") {
    http::Setup(srv_, store, listenHost);
    std::promise<int> bound;
    auto port = bound.get_future();
    thread_ =
        std::thread([&] { http::Serve(srv_, "127.0.0.1", 0, [&](int p) { bound.set_value(p); }); });
    port_ = port.get();
    // Stop() does nothing until the server has started accepting.
    while (!srv_.Running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~TestServer() {
    srv_.Stop();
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

  httplib::Result Get(const std::string& path) const { return client().Get(path.c_str()); }

  // The parsed answer of GET path; fails the test unless it is 200 JSON.
  rapidjson::Document GetJSON(const std::string& path) const {
    rapidjson::Document doc;
    auto res = Get(path);
    EXPECT_TRUE(res) << path;
    if (!res) return doc;
    EXPECT_EQ(res->status, 200) << path;
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8") << path;
    doc.Parse(res->body.data(), res->body.size());
    EXPECT_FALSE(doc.HasParseError()) << res->body.substr(0, 200);
    return doc;
  }

 private:
  http::Server srv_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace movra::testing
