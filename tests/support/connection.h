// A raw TCP connection to a server on loopback, for clients that no HTTP
// library would be: bytes sent exactly as given, at the pace the test sets.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>

namespace movra::testing {

class Connection {
 public:
  explicit Connection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~Connection() { ::close(fd_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool connected() const { return connected_; }
  bool Send(std::string_view text) {
    while (connected_ && !text.empty()) {
      ssize_t n = ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      text.remove_prefix(size_t(n));
    }
    return connected_;
  }
  // Ends the sending side, as a client does that has nothing more to say.
  void Finish() { ::shutdown(fd_, SHUT_WR); }

  // What the server sends until it closes the connection or `limit` passes.
  std::string ReadUntilClosed(std::chrono::milliseconds limit, bool* closed = nullptr) {
    using Clock = std::chrono::steady_clock;
    std::string out;
    auto until = Clock::now() + limit;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) break;
      char buf[4096];
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        if (closed) *closed = true;
        return out;
      }
      out.append(buf, size_t(n));
    }
    if (closed) *closed = false;
    return out;
  }

  // The status of the answer that ends the connection; 0 without one.
  int Status(std::chrono::milliseconds limit) {
    std::string answer = ReadUntilClosed(limit);
    if (!answer.starts_with("HTTP/1.1 ") || answer.size() < 12) return 0;
    return std::atoi(answer.substr(9, 3).c_str());
  }

 private:
  int fd_;
  bool connected_ = false;
};

}  // namespace movra::testing
