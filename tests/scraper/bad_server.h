// A loopback HTTP server that misbehaves as a faulty market service does:
// it streams a body without end, announces a huge one, accepts and never
// answers, or trickles a byte at a time. Every connection is served on its
// own thread until the server stops.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace movra::testing {

// One thread accepts connections and hands each to a thread of its own. They share the stop
// descriptor, which ends their waits, and the count of bytes sent. The object can be neither
// copied nor moved, since the threads hold a pointer to it.
class BadServer {
 public:
  enum class Mode { Endless, HugeLength, Silent, Trickle };

  explicit BadServer(Mode mode) : mode_(mode) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port is left at 0, so the system picks a free one and getsockname reads it back. If a
    // step fails, the constructor returns without a stop descriptor or a thread, and the port
    // stays 0; the destructor allows for that.
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(listen_, 64) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    port_ = ntohs(addr.sin_port);
    // Written once by the destructor and not read by the threads, so it stays readable and wakes
    // all of them, not just the first.
    stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    accepting_ = std::thread([this] { accept(); });
  }
  // The order matters. The signal goes first, then the accepting thread is joined, because it adds
  // to the list of connections; only then can that list be walked. The descriptors are closed
  // last, as the threads poll them until they end.
  ~BadServer() {
    uint64_t one = 1;
    if (stop_ >= 0 && ::write(stop_, &one, sizeof one) < 0) {
    }
    if (accepting_.joinable()) accepting_.join();
    for (auto& t : connections_) t.join();
    if (stop_ >= 0) ::close(stop_);
    ::close(listen_);
  }
  BadServer(const BadServer&) = delete;
  BadServer& operator=(const BadServer&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Bytes of body sent over all connections so far.
  size_t sent() const { return sent_; }

 private:
  // Whether the server stops within `ms`.
  bool stopping(int ms) const {
    // The poll serves as a sleep that a stop cuts short: with 0 it just looks, with a longer time
    // it paces or holds a connection.
    pollfd fd{stop_, POLLIN, 0};
    return ::poll(&fd, 1, ms) > 0;
  }

  void accept() {
    for (;;) {
      pollfd fds[2] = {{stop_, POLLIN, 0}, {listen_, POLLIN, 0}};
      // The stop is looked at before the new connection, so no thread is started once the server
      // is stopping.
      if (::poll(fds, 2, -1) < 0 || fds[0].revents) return;
      int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      // The descriptor is captured by value and now belongs to the serving thread, which closes it
      // on each way out.
      if (fd >= 0) connections_.emplace_back([this, fd] { serve(fd); });
    }
  }

  // Sends the whole text, however many writes it takes, or gives up quietly when the server stops
  // or the client has gone.
  void send(int fd, const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
      pollfd fds[2] = {{stop_, POLLIN, 0}, {fd, POLLOUT, 0}};
      if (::poll(fds, 2, -1) < 0 || fds[0].revents) return;
      // MSG_NOSIGNAL turns a closed connection into an error, where SIGPIPE would end the test
      // process. MSG_DONTWAIT keeps the wait in the poll above, which also watches for the stop.
      ssize_t n = ::send(fd, text.data() + at, text.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) return;
      at += size_t(n);
    }
  }

  void serve(int fd) {
    // The request's head, whatever it is.
    std::string head;
    char buffer[4096];
    // The head may arrive in several pieces, so they are gathered until the blank line that ends
    // it.
    while (head.find("\r\n\r\n") == std::string::npos) {
      pollfd fds[2] = {{stop_, POLLIN, 0}, {fd, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 || fds[0].revents) return (void)::close(fd);
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return (void)::close(fd);
      head.append(buffer, size_t(n));
    }
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    switch (mode_) {
      case Mode::Endless: {
        // Without a Content-Length the body lasts until the connection closes, so the client
        // cannot know its size beforehand.
        send(fd, ok + "Connection: close\r\n\r\n{\"data\": [");
        // Spaces are legal between the elements of a JSON array, so the text stays unfinished
        // without becoming malformed.
        const std::string piece(1 << 16, ' ');
        while (!stopping(0)) {
          ssize_t n = ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
          if (n <= 0) break;
          // Only the filler is counted, not the head or the opening text. A test can read from it
          // how much a client took before giving up.
          sent_ += size_t(n);
        }
        break;
      }
      case Mode::HugeLength:
        // Announces ten thousand million bytes and sends ten, then holds the connection open for
        // up to a minute.
        send(fd, ok + "Content-Length: 10000000000\r\n\r\n{\"data\": [");
        stopping(60'000);
        break;
      case Mode::Silent:
        // The request has been read but nothing is answered, so the client is left to its own
        // timeout.
        stopping(600'000);
        break;
      case Mode::Trickle:
        send(fd, ok + "Content-Length: 100000\r\n\r\n");
        // The wait is also the pace: one byte every 200 ms, at which the announced 100,000 bytes
        // would take over five hours. A client whose timeout restarts with each read is kept going
        // by this.
        while (!stopping(200)) {
          if (::send(fd, " ", 1, MSG_NOSIGNAL) != 1) break;
          ++sent_;
        }
        break;
    }
    ::close(fd);
  }

  Mode mode_;
  int listen_ = -1;
  int stop_ = -1;
  int port_ = 0;
  // Atomic because the connection threads add to it while the test reads it.
  std::atomic<size_t> sent_{0};
  std::thread accepting_;
  std::vector<std::thread> connections_;  // joined when the server stops
};

}  // namespace movra::testing
