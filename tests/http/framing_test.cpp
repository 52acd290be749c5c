/*
 * Starts a server on a loopback port and sends it request text written by hand, so that
 * contradictory headers arrive exactly as spelled. CheckFraming sees the headers, and the handler
 * turns to the routes when AnswerRefusal returns false. The table of cases goes through exchange,
 * one connection per case, which reports the answer and whether the server ended the connection;
 * both are compared with the case.
 */
#include "http/framing.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "http/routes.h"
#include "http/transport.h"

namespace movra::http {
namespace {

// Sends raw request text on a fresh connection; the server's whole answer
// until it closes the connection (or half a second passes).
std::string exchange(int port, const std::string& text, bool* closed) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
  std::string out;
  *closed = false;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // The half second starts anew after each piece received. Running out of it leaves *closed
    // false, which tells a connection kept open from one the server ended.
    if (::poll(&p, 1, 500) <= 0) break;
    char buf[4096];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    // Zero is an orderly close and a negative result an error such as a reset; both count as
    // closed.
    if (n <= 0) {
      *closed = true;
      break;
    }
    out.append(buf, size_t(n));
  }
  ::close(fd);
  return out;
}

TEST(Framing, RefusesAmbiguousRequestsAndBoundsRanges) {
  Server srv;
  srv.SetHeadersHandler(CheckFraming);
  Handler routes = RoutesOnly({
      {"GET", "/file",
       [](const Request&, Response& res) { res.set_content(std::string(100, 'f'), "text/plain"); }},
      {"POST", "/echo",
       [](const Request& req, Response& res) {
         res.set_content("echo:" + req.body, "text/plain");
       }},
  });
  srv.SetHandler([routes](const Request& req, Response& res) {
    if (!AnswerRefusal(req, res)) routes(req, res);
  });
  int port = srv.Bind("127.0.0.1", 0);
  std::thread thread([&] { srv.Run(); });
  while (!srv.Running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  std::string many = "bytes=0-0";
  // Makes 1 + 1000 = 1001 ranges, for which the case below expects the whole 100-byte file with
  // status 200, while two ranges still get a 206.
  for (int i = 0; i < 1000; ++i) many += ",0-99";
  const std::string smuggled = "GET /file HTTP/1.1\r\nHost: a\r\n\r\n";
  struct Case {
    std::string request, status, body;
    bool closes;
  } cases[] = {
      {"GET /file HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", "400", "several Host headers", true},
      {"POST /echo HTTP/1.1\r\nHost: a\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc", "400",
       "Content-Length headers that differ", true},
      {"POST /echo HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\nabc", "200",
       "echo:abc", false},
      {"POST /echo HTTP/1.1\r\nHost: a\r\nContent-Length: 3x\r\n\r\nabc", "400", "no number", true},
      {"POST /echo HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n" +
           std::to_string(smuggled.size()) + "\r\n" + smuggled + "\r\n0\r\n\r\n",
       "411", "needs a Content-Length", true},
      {"POST /echo HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n"
       "abc",
       "400", "both Content-Length and Transfer-Encoding", true},
      {"GET /file HTTP/1.1\r\nHost: a\r\nRange: " + many + "\r\n\r\n", "200", std::string(100, 'f'),
       false},
      {"GET /file HTTP/1.1\r\nHost: a\r\nRange: bytes=0-1,5-6\r\n\r\n", "206", "multipart", false},
  };
  for (const auto& c : cases) {
    bool closed = false;
    std::string answer = exchange(port, c.request, &closed);
    EXPECT_EQ(answer.substr(9, 3), c.status) << c.request << answer;
    EXPECT_NE(answer.find(c.body), std::string::npos) << answer;
    EXPECT_EQ(closed, c.closes) << c.request;
    // A refused body is never read as a request of its own.
    if (c.closes) {
      // Searching from 1 skips the answer's own status line at offset 0; a second one would mean
      // that leftover bytes had been answered as another request.
      EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << answer;
    }
  }
  srv.Stop();
  thread.join();
}

}  // namespace
}  // namespace movra::http
