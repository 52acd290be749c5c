/*
 * Serves each connection on one worker of a growing pool, with deadlines over whole requests and
 * answers. httplib hands an accepted socket to process_and_close_socket, which wraps it in a
 * DeadlineStream and runs the requests of the connection in turn. Before each request it sets the
 * deadline for the headers, and the callback that runs once they are read replaces it with the one
 * for the body. The stream starts the answer's deadline itself, at the first write.
 */
#include "http/bounded_server.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace movra::http {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A worker per connection up to a bound: a connection holds its worker
// while it waits for its client, so httplib's pool of one per core is used
// up by as many idle clients.
class GrowingPool : public httplib::TaskQueue {
 public:
  explicit GrowingPool(size_t most) : most_(std::max<size_t>(most, 1)) {}

  void enqueue(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(fn));
    // A worker that was notified but has not woken yet still counts as idle while its job is still
    // in the queue, so the two numbers stay comparable. With 2 idle workers a third queued job
    // starts a thread; at the bound the job waits for a worker to come free.
    if (jobs_.size() > idle_ && threads_.size() < most_) threads_.emplace_back([this] { work(); });
    cond_.notify_one();
  }

  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    cond_.notify_all();
    // Joined without the lock, since each worker needs the mutex to see stopping_ and leave.
    for (auto& t : threads_) t.join();
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> fn;
      {
        std::unique_lock lock(mutex_);
        ++idle_;
        cond_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        --idle_;
        // The wait ends with an empty queue only when stopping, so jobs already queued are still
        // run before the workers leave.
        if (jobs_.empty()) return;
        fn = std::move(jobs_.front());
        jobs_.pop_front();
      }
      // Runs outside the lock, so that a long connection does not hold up enqueue or the other
      // workers.
      fn();
    }
  }

  const size_t most_;
  std::mutex mutex_;
  std::condition_variable cond_;
  std::list<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0;
  bool stopping_ = false;
};

// Fractions of a millisecond are dropped: 5 s and 1,500 µs give 5,001 ms.
milliseconds toMillis(time_t sec, time_t usec) { return milliseconds(sec * 1000 + usec / 1000); }

// httplib's socket stream with a deadline: no read waits past it, so a
// request that trickles in ends at the deadline as one that stalls does.
class DeadlineStream : public httplib::Stream {
 public:
  DeadlineStream(socket_t sock, milliseconds readTimeout, milliseconds writeTimeout,
                 milliseconds answerLimit)
      : sock_(sock),
        readTimeout_(readTimeout),
        writeTimeout_(writeTimeout),
        answerLimit_(answerLimit) {}

  // The deadline of the reads to come; the next write starts an answer.
  void SetDeadline(Clock::time_point deadline) {
    deadline_ = deadline;
    answerDeadline_.reset();
  }
  // Bytes already taken from the socket but not yet handed on. Polling the socket does not show
  // them, so whoever waits for input has to ask here first.
  bool Buffered() const { return begin_ < end_; }

  bool is_readable() const override { return Buffered() || wait(POLLIN, readTimeout_, deadline_); }
  bool is_writable() const override { return wait(POLLOUT, writeTimeout_, answerDeadline_); }

  ssize_t read(char* ptr, size_t size) override {
    if (!Buffered()) {
      if (!wait(POLLIN, readTimeout_, deadline_)) return -1;
      // A large read goes straight into the caller's memory. The buffer is empty at this point, so
      // no bytes are overtaken.
      if (size >= sizeof buffer_) return receive(ptr, size);
      ssize_t n = receive(buffer_, sizeof buffer_);
      if (n <= 0) return n;
      begin_ = 0;
      end_ = size_t(n);
    }
    size_t n = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_ + begin_, n);
    begin_ += n;
    return ssize_t(n);
  }

  // Sends what the socket takes without blocking, so that a client that
  // reads slowly meets the deadline of the answer; httplib writes the rest.
  ssize_t write(const char* ptr, size_t size) override {
    // Set once per answer and kept over its later writes, until SetDeadline clears it for the next
    // request.
    if (!answerDeadline_) answerDeadline_ = Clock::now() + answerLimit_;
    if (!is_writable()) return -1;
    for (;;) {
      ssize_t n = ::send(sock_, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      // Nothing was taken, which is no failure: the next call waits in is_writable again, for at
      // most what is left of the deadline.
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
      return n;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    address(::getpeername, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    address(::getsockname, ip, port);
  }
  socket_t socket() const override { return sock_; }

 private:
  ssize_t receive(char* ptr, size_t size) {
    for (;;) {
      ssize_t n = ::recv(sock_, ptr, size, 0);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

  bool wait(short events, milliseconds timeout, std::optional<Clock::time_point> deadline) const {
    // The wait ends at the timeout or the deadline, whichever comes first. With a 5 s timeout and
    // 2 s left to the deadline it lasts 2 s at most. An interrupted poll goes on with the time
    // that remains.
    auto until = Clock::now() + timeout;
    if (deadline) until = std::min(until, *deadline);
    for (;;) {
      // Rounded up, so that a remainder of 0.4 ms polls for 1 ms and does not count as run out.
      auto left = std::chrono::ceil<milliseconds>(until - Clock::now());
      if (left.count() <= 0) return false;
      pollfd fd{sock_, events, 0};
      int ready = ::poll(&fd, 1, int(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      // A hang-up or an error counts as ready, so that the recv or send that follows reports it.
      return ready > 0 && (fd.revents & (events | POLLHUP | POLLERR));
    }
  }

  template <class Name>
  void address(Name name, std::string& ip, int& port) const {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    // On failure ip and port keep the values the caller gave them.
    if (name(sock_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return;
    char host[NI_MAXHOST], serv[NI_MAXSERV];
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, host, sizeof host, serv, sizeof serv,
                      NI_NUMERICHOST | NI_NUMERICSERV) != 0)
      return;
    ip = host;
    port = std::atoi(serv);
  }

  socket_t sock_;
  milliseconds readTimeout_, writeTimeout_, answerLimit_;
  Clock::time_point deadline_ = Clock::time_point::max();
  std::optional<Clock::time_point> answerDeadline_;
  char buffer_[4096];
  size_t begin_ = 0, end_ = 0;
};

}  // namespace

BoundedServer::BoundedServer(Limits limits) : limits_(limits) {
  new_task_queue = [this] { return new GrowingPool(limits_.workers); };
  set_payload_max_length(limits_.bodyBytes);
}

bool BoundedServer::process_and_close_socket(socket_t sock) {
  DeadlineStream strm(sock, toMillis(read_timeout_sec_, read_timeout_usec_),
                      toMillis(write_timeout_sec_, write_timeout_usec_), limits_.answer);
  // A connection waits this long for its next request, in slices, so that
  // a stopping server is noticed.
  auto waitForRequest = [&] {
    // The start of the next request may have come in with the previous one and lie in the stream's
    // buffer, where poll on the socket would miss it.
    if (strm.Buffered()) return true;
    auto until = Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
    while (svr_sock_ != INVALID_SOCKET) {
      auto left = std::chrono::ceil<milliseconds>(until - Clock::now());
      if (left.count() <= 0) return false;
      pollfd fd{sock, POLLIN, 0};
      // Slices of at most 100 ms, so a closed listening socket is noticed within about that time
      // even when the keep-alive timeout is long.
      int ready = ::poll(&fd, 1, int(std::min<long long>(left.count(), 100)));
      if (ready > 0) return true;
      if (ready < 0 && errno != EINTR) return false;
    }
    return false;
  };

  bool ret = false;
  // On the last permitted request left is 1, which tells process_request to close the connection
  // after the answer.
  for (size_t left = keep_alive_max_count_; left > 0 && waitForRequest(); --left) {
    // Set only when input is there, so the idle time between two requests does not count against
    // the headers.
    strm.SetDeadline(Clock::now() + limits_.headers);
    bool closed = false, refused = false;
    ret = process_request(strm, left == 1, closed, [&](httplib::Request& req) {
      strm.SetDeadline(Clock::now() + limits_.body);
      if (onHeaders_) onHeaders_(req);
      // Read after the handler, which may have set it. The loop must then end, because bytes of an
      // unread body would be taken for the next request.
      refused = req.get_header_value("Connection") == "close";
    });
    if (!ret || closed || refused) break;
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return ret;
}

}  // namespace movra::http
