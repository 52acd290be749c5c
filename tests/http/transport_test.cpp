/*
 * Runs the HTTP server on a loopback socket and checks what a client sees when requests are slow,
 * oversized, malformed or simply ordinary. Each test builds a Served, which starts the server on
 * its own thread and stops it when the test ends. Hand-written requests go through Connection,
 * whose ReadUntilClosed returns the bytes that came and can report whether the server hung up;
 * that is how a kept connection is told from a dropped one. httplib::Client plays the ordinary
 * client, often on the same server, to show that the others do not disturb it.
 */
#include "http/transport.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "http/routes.h"
#include "support/connection.h"

namespace movra::http {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A transport that answers "/hello", "/echo" and the routes a test adds.
class Served {
 public:
  // The steps keep a fixed order: handlers are set before Bind, the port is known before the
  // thread starts, and the constructor returns only once Running() is true, so a test may connect
  // at once.
  explicit Served(Limits limits, std::vector<Route> routes = {},
                  std::function<void(Request&)> onHeaders = nullptr)
      : srv_(limits) {
    // The routes come by value, so the two built-in ones can be appended after the test's own and
    // the whole list moved into the handler.
    routes.push_back({"GET", "/hello", [](const Request&, Response& res) {
                        res.set_content("hello", "text/plain");
                      }});
    routes.push_back({"POST", "/echo", [](const Request& req, Response& res) {
                        res.set_content(req.body, "text/plain");
                      }});
    srv_.SetHandler(RoutesOnly(std::move(routes)));
    if (onHeaders) srv_.SetHeadersHandler(std::move(onHeaders));
    // Port 0 lets the system pick a free port, so tests running side by side do not collide; Bind
    // returns the port that was picked.
    port_ = srv_.Bind("127.0.0.1", 0);
    // The lambda uses srv_ through this object, so a Served must stay where it is until the
    // destructor has joined the thread.
    thread_ = std::thread([&] { srv_.Run(); });
    while (!srv_.Running()) std::this_thread::sleep_for(1ms);
  }
  ~Served() {
    // Stop comes first because join waits for Run to return. The join itself is needed too:
    // destroying a std::thread that is still joinable ends the process.
    srv_.Stop();
    thread_.join();
  }
  int port() const { return port_; }

 private:
  Server srv_;
  std::thread thread_;
  int port_ = 0;
};

using testing::Connection;

TEST(Transport, TricklingClientsAreCutOffAndOthersAreServed) {
  Limits limits;
  // Both limits span the whole phase. A byte every 100 ms would never trip a 600 ms limit on
  // silence, yet the 32-byte GET needs over 3 seconds and the 100-byte body over 10.
  limits.headers = 600ms;
  limits.body = 600ms;
  limits.workers = 64;
  Served server(limits);
  // More trickling clients than the server has workers, each sending
  // a byte every 100 ms: some in the request line, some in a body.
  std::atomic<bool> stop{false};
  // Atomic because all the client threads count into it.
  std::atomic<int> cut{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < 24; ++i) {
    clients.emplace_back([&, i] {
      Connection c(server.port());
      // The + binds tighter than the ?:, so only the POST gets the 100 body bytes.
      std::string request = i % 2
                                ? "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n"
                                : "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n" +
                                      std::string(100, 'b');
      size_t sent = 0;
      // Even clients send their headers in one piece, up to and including the blank line, so what
      // they run into is the body limit; odd clients trickle from the first byte and meet the
      // headers limit.
      if (i % 2 == 0) {
        size_t headers = request.find("\r\n\r\n") + 4;
        c.Send(request.substr(0, headers));
        sent = headers;
      }
      for (; sent < request.size() && !stop; ++sent) {
        if (!c.Send(request.substr(sent, 1))) break;
        std::this_thread::sleep_for(100ms);
        bool closed = false;
        // A 1 ms read serves as a poll: the text is ignored, only the closed flag matters.
        std::string answer = c.ReadUntilClosed(1ms, &closed);
        if (closed) break;
      }
      // Leaving the loop by break skips the ++sent, so a client cut off at any byte still has sent
      // below the full size and is counted.
      if (sent < request.size()) ++cut;
    });
  }
  // Gives the clients time to be in the middle of their requests. The normal requests then start
  // at about 200 ms, while the 600 ms limits have not yet run out.
  std::this_thread::sleep_for(200ms);
  httplib::Client normal("127.0.0.1", server.port());
  for (int i = 0; i < 5; ++i) {
    auto start = Clock::now();
    auto res = normal.Get("/hello");
    ASSERT_TRUE(res) << i;
    EXPECT_EQ(res->body, "hello");
    EXPECT_LT(Clock::now() - start, 2s) << "a normal request waited for the trickling ones";
    std::this_thread::sleep_for(100ms);
  }
  for (auto& t : clients) t.join();
  stop = true;
  EXPECT_EQ(cut, 24) << "every trickling request ended at its deadline, before it was complete";
}

TEST(Transport, AClientThatReadsTooSlowlyIsCutOff) {
  // Far more than the socket buffers hold, and little enough for a reader
  // that keeps up to take within the limit on a busy machine or under a
  // sanitizer.
  constexpr size_t kBig = size_t(16) << 20;
  Limits limits;
  limits.answer = 1500ms;
  // kBig is a constant expression, so the lambda can use it without capturing it.
  Served server(limits, {{"GET", "/big", [](const Request&, Response& res) {
                            res.set_content(std::string(kBig, 'b'), "text/plain");
                          }}});
  Connection c(server.port());
  ASSERT_TRUE(c.Send("GET /big HTTP/1.1\r\nHost: x\r\n\r\n"));
  // Reading nothing for twice the 1500 ms answer limit leaves the server stuck on full socket
  // buffers until it gives up.
  std::this_thread::sleep_for(3000ms);
  bool closed = false;
  std::string got = c.ReadUntilClosed(5s, &closed);
  EXPECT_TRUE(closed);
  // Bytes already buffered still arrive after the cut. The count includes the headers, so a total
  // below kBig proves that the body is incomplete.
  EXPECT_LT(got.size(), kBig);
  httplib::Client normal("127.0.0.1", server.port());
  // The same answer reaches a client that keeps reading, so it is the slowness and not the size
  // that ends a connection.
  auto res = normal.Get("/big");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body.size(), kBig);
}

TEST(Transport, RequestsWithinTheLimitsAreServedOnOneConnection) {
  Limits limits;
  limits.headers = 2s;
  // The limit is inclusive: below, a body of 1000 bytes gets 200 and one of 1001 gets 413.
  limits.bodyBytes = 1000;
  Served server(limits);
  Connection c(server.port());
  ASSERT_TRUE(c.connected());
  // Two requests in one write, then a third after the answers.
  std::string post = "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nabcde";
  // Content-Length ends the first body after "abcde"; the server has to keep the bytes read beyond
  // it as the start of the next request.
  ASSERT_TRUE(c.Send(post + "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n"));
  // The connection stays open, so this read ends after 500 ms of quiet rather than at a close.
  std::string answers = c.ReadUntilClosed(500ms);
  EXPECT_NE(answers.find("\r\n\r\nabcde"), std::string::npos) << answers;
  EXPECT_NE(answers.find("\r\n\r\nhello"), std::string::npos) << answers;
  ASSERT_TRUE(c.Send("GET /hello HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_NE(c.ReadUntilClosed(500ms).find("hello"), std::string::npos);

  httplib::Client client("127.0.0.1", server.port());
  auto big = client.Post("/echo", std::string(1001, 'x'), "text/plain");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->status, 413);
  auto fits = client.Post("/echo", std::string(1000, 'x'), "text/plain");
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->status, 200);
}

// How requests are read and answered on the wire: one connection each, the
// answer read until the server closes it or stays quiet.
TEST(Transport, RequestsAreFramedAndAnsweredAsHTTPSays) {
  std::vector<Route> routes{
      {"GET", "/params",
       [](const Request& req, Response& res) {
         res.set_content(req.path + "|" + req.get_param_value("q"), "text/plain");
       }},
      // Answers made as they are sent, in pieces: of a known length and not.
      {"GET", "/sized",
       [](const Request&, Response& res) {
         // The provider is called until 5 bytes are out: at offset 0 it writes "he", at offset 2
         // it writes "llo".
         res.set_content_provider(5, "text/plain", [](size_t offset, size_t, DataSink& sink) {
           return sink.write(&"hello"[offset], offset == 0 ? 2 : 3);
         });
       }},
      {"GET", "/chunked",
       [](const Request&, Response& res) {
         res.set_chunked_content_provider("text/csv", [](size_t offset, DataSink& sink) {
           // The first call writes "a,b\n" at offset 0, the second writes it again at offset 4 and
           // calls done, 8 bytes in all. The empty write must send nothing, since a chunk of size
           // zero would end the body early.
           if (!sink.write("a,", 2) || !sink.write("", 0) || !sink.write("b\n", 2)) return false;
           if (offset > 0) sink.done();
           return true;
         });
       }},
  };
  Served server(Limits{}, std::move(routes));
  // what names the case in failure messages and also selects the extra checks after the loop over
  // holds, so renaming "HEAD" or "pieces to HTTP/1.0" would silently skip them.
  struct Case {
    std::string what, request, status;
    std::vector<std::string> holds;
    // Whether the server hangs up after answering. A missing route or a range past the end leaves
    // the connection usable; requests it cannot parse or frame, such as differing lengths, end it.
    bool closes;
  } cases[] = {
      {"HEAD", "HEAD /hello HTTP/1.1\r\nHost: x\r\n\r\n", "200", {"Content-Length: 5\r\n"}, false},
      {"query", "GET /params?q=a+b%21 HTTP/1.1\r\nHost: x\r\n\r\n", "200", {"/params|a b!"}, false},
      {"one range",
       "GET /hello HTTP/1.1\r\nRange: bytes=1-2\r\n\r\n",
       "206",
       {"Content-Range: bytes 1-2/5\r\n", "\r\n\r\nel"},
       false},
      {"ranges",
       "GET /hello HTTP/1.1\r\nRange: bytes=0-0,-1\r\n\r\n",
       "206",
       {"multipart/byteranges; boundary=", "Content-Range: bytes 0-0/5\r\n\r\nh\r\n",
        "Content-Range: bytes 4-4/5\r\n\r\no\r\n"},
       false},
      {"range beyond the end", "GET /hello HTTP/1.1\r\nRange: bytes=9-\r\n\r\n", "416", {}, false},
      {"unreadable range", "GET /hello HTTP/1.1\r\nRange: bytes=5-1\r\n\r\n", "416", {}, true},
      {"close",
       "GET /hello HTTP/1.1\r\nConnection: close\r\n\r\n",
       "200",
       {"Connection: close\r\n", "hello"},
       true},
      {"HTTP/1.0", "GET /hello HTTP/1.0\r\n\r\n", "200", {"hello"}, true},
      {"HTTP/1.0 kept alive",
       "GET /hello HTTP/1.0\r\nConnection: keep-alive\r\n\r\n",
       "200",
       {"Keep-Alive: "},
       false},
      {"unknown method", "BREW /hello HTTP/1.1\r\n\r\n", "400", {}, true},
      {"unknown version", "GET /hello HTTP/2.0\r\n\r\n", "400", {}, true},
      {"header without colon", "GET /hello HTTP/1.1\r\nHost x\r\n\r\n", "400", {}, true},
      {"folded header", "GET /hello HTTP/1.1\r\nX-A: 1\r\n 2\r\n\r\n", "400", {}, true},
      {"long target",
       "GET /" + std::string(kMaxTarget, 'a') + " HTTP/1.1\r\n\r\n",
       "414",
       {},
       true},
      {"chunked body",
       "POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n",
       "411",
       {},
       true},
      {"length no number", "POST /echo HTTP/1.1\r\nContent-Length: 2x\r\n\r\nab", "400", {}, true},
      {"lengths that differ",
       "POST /echo HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc",
       "400",
       {},
       true},
      {"no route", "GET /nothing HTTP/1.1\r\n\r\n", "404", {}, false},
      {"sized pieces",
       "GET /sized HTTP/1.1\r\n\r\n",
       "200",
       {"Content-Length: 5\r\n", "\r\n\r\nhello"},
       false},
      {"chunked pieces",
       "GET /chunked HTTP/1.1\r\n\r\n",
       "200",
       {"Transfer-Encoding: chunked\r\n", "\r\n\r\n8\r\na,b\na,b\n\r\n0\r\n\r\n"},
       false},
      // HTTP/1.0 reads no chunks: the pieces as they are, ended by the close.
      {"pieces to HTTP/1.0",
       "GET /chunked HTTP/1.0\r\nConnection: keep-alive\r\n\r\n",
       "200",
       {"Connection: close\r\n", "\r\n\r\na,b\na,b\n"},
       true},
  };
  for (const auto& c : cases) {
    // A fresh connection for each case, so a close or leftover bytes cannot reach the next one.
    Connection conn(server.port());
    ASSERT_TRUE(conn.Send(c.request)) << c.what;
    bool closed = false;
    std::string answer = conn.ReadUntilClosed(500ms, &closed);
    // "HTTP/1.1 " is 9 characters and the status 3, hence 12. The answer names HTTP/1.1 even to a
    // 1.0 request.
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 " + c.status) << c.what << "\n" << answer;
    for (const auto& piece : c.holds)
      EXPECT_NE(answer.find(piece), std::string::npos) << c.what << ": " << piece << "\n" << answer;
    EXPECT_EQ(closed, c.closes) << c.what << "\n" << answer;
    // Content-Length still announces 5 bytes, but nothing may follow the blank line.
    if (c.what == "HEAD") {
      EXPECT_TRUE(answer.ends_with("\r\n\r\n")) << answer;
    }
    if (c.what == "pieces to HTTP/1.0") {
      EXPECT_TRUE(answer.ends_with("\r\n\r\na,b\na,b\n")) << answer;
      // With neither header present, only the close marks the end of the body, which is why the
      // request's keep-alive is not honoured.
      EXPECT_EQ(answer.find("Transfer-Encoding"), std::string::npos) << answer;
      EXPECT_EQ(answer.find("Content-Length"), std::string::npos) << answer;
    }
  }
}

TEST(Transport, ABodyWaitsForContinueWhenTheClientAsks) {
  Served server(Limits{});
  Connection c(server.port());
  ASSERT_TRUE(c.Send("POST /echo HTTP/1.1\r\nContent-Length: 3\r\nExpect: 100-continue\r\n\r\n"));
  // Equality shows that the interim answer comes alone, before any of the body has been sent.
  EXPECT_EQ(c.ReadUntilClosed(300ms), "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_TRUE(c.Send("abc"));
  std::string answer = c.ReadUntilClosed(300ms);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
  EXPECT_TRUE(answer.ends_with("\r\n\r\nabc")) << answer;
}

TEST(Transport, TheHeadersHandlerSeesTheRequestBeforeItsBodyIsRead) {
  Limits limits;
  // Declared before the server, so it outlives the thread whose handler counts into it.
  std::atomic<int> seen{0};
  Served server(limits,
                {{"GET", "/header",
                  [](const Request& req, Response& res) {
                    res.set_content(req.has_header("X-Drop") ? "kept" : "dropped", "text/plain");
                  }}},
                [&](Request& req) {
                  ++seen;
                  req.headers.erase("X-Drop");
                  // Setting the header on the request makes the server treat it as if the client
                  // had asked for a close: it answers, then hangs up.
                  if (req.has_header("X-Refuse")) req.set_header("Connection", "close");
                });
  httplib::Client client("127.0.0.1", server.port());
  auto res = client.Get("/header", {{"X-Drop", "1"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "dropped");
  EXPECT_EQ(seen, 1);

  Connection c(server.port());
  ASSERT_TRUE(c.Send("GET /hello HTTP/1.1\r\nHost: x\r\nX-Refuse: 1\r\n\r\n"));
  bool closed = false;
  std::string answer = c.ReadUntilClosed(1s, &closed);
  EXPECT_NE(answer.find("hello"), std::string::npos);
  EXPECT_TRUE(closed);
}

// Thousands of clients that hold a connection and send nothing (some after
// one request), and some that trickle a request in, must leave room for
// everyone else: an idle connection holds no worker.
TEST(Transport, IdleAndTricklingConnectionsLeaveOthersServed) {
  Served server(Limits{});
  // Holding the connections here keeps all 2000 open until the test ends; the odd ones send one
  // request and leave its answer unread.
  std::vector<std::unique_ptr<Connection>> idle;
  for (int i = 0; i < 2000; ++i) {
    idle.push_back(std::make_unique<Connection>(server.port()));
    ASSERT_TRUE(idle.back()->connected()) << i;
    if (i % 2) {
      ASSERT_TRUE(idle.back()->Send("GET /hello HTTP/1.1\r\nHost: x\r\n\r\n"));
    }
  }
  std::atomic<bool> stop{false};
  std::vector<std::thread> tricklers;
  for (int i = 0; i < 20; ++i)
    tricklers.emplace_back([&] {
      Connection c(server.port());
      // 242 bytes at 50 ms each take about 12 seconds, so these requests stay unfinished unless
      // stop ends them first.
      std::string request =
          "GET /hello HTTP/1.1\r\nHost: x\r\nX-Slow: " + std::string(200, 'a') + "\r\n\r\n";
      for (size_t at = 0; at < request.size() && !stop; ++at) {
        if (!c.Send(request.substr(at, 1))) break;
        std::this_thread::sleep_for(50ms);
      }
    });
  // Answers are collected now and checked after the join, because a failing ASSERT returns at once
  // and would destroy threads that are still joinable.
  std::vector<httplib::Result> answers;
  for (int i = 0; i < 10; ++i) {
    // A new client each time, so every request needs a connection of its own; the 5 second timeout
    // turns starvation into a failed result instead of a hang.
    httplib::Client client("127.0.0.1", server.port());
    client.set_read_timeout(5);
    answers.push_back(client.Get("/hello"));
  }
  stop = true;
  for (auto& t : tricklers) t.join();
  for (size_t i = 0; i < answers.size(); ++i) {
    ASSERT_TRUE(answers[i]) << "request " << i << " was not answered";
    EXPECT_EQ(answers[i]->status, 200);
    EXPECT_EQ(answers[i]->body, "hello");
  }
}

}  // namespace
}  // namespace movra::http
