#include "http/transport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http/status.hpp>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace movra::http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace wire = boost::beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Room for the longest target and a generous set of headers.
constexpr size_t kHeaderBytes = kMaxTarget + (size_t(64) << 10);
// Requests one connection may send before the server closes it.
constexpr size_t kRequestsPerConnection = 100;
// Written to the socket at once; a larger answer goes in pieces of this size.
constexpr size_t kWriteBuffer = size_t(64) << 10;

// Handlers run here: they may wait on the database or on the accounting
// program, and never on the I/O thread. Threads are started as the work
// needs them, up to a bound.
class Workers {
 public:
  explicit Workers(size_t most) : most_(std::max<size_t>(most, 1)) {}
  ~Workers() { Stop(); }

  void Enqueue(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    if (jobs_.size() > idle_ && threads_.size() < most_) threads_.emplace_back([this] { work(); });
    cond_.notify_one();
  }

  // Runs the jobs queued and under way to their end, then ends the threads.
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    cond_.notify_all();
    for (auto& t : threads_)
      if (t.joinable()) t.join();
    threads_.clear();
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        ++idle_;
        cond_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        --idle_;
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  const size_t most_;
  std::mutex mutex_;
  std::condition_variable cond_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0;
  bool stopping_ = false;
};

// The accounting programs the handlers start must not inherit the port or a
// client's connection (which would stay open while they run).
void keepFromChildren(int fd) { ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC); }

bool isMethod(std::string_view method) {
  for (std::string_view m :
       {"GET", "HEAD", "POST", "PUT", "DELETE", "CONNECT", "OPTIONS", "TRACE", "PATCH", "PRI"})
    if (method == m) return true;
  return false;
}

bool equalsLower(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() &&
         std::equal(text.begin(), text.end(), lower.begin(), [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
         });
}

// An answer of unknown length to an HTTP/1.0 client, which cannot read
// chunks: sent as it comes and ended by closing the connection.
bool untilClose(const Request& req, const Response& res) {
  return res.provider && res.chunked && req.version == "HTTP/1.0";
}

std::string reason(int status) {
  auto name = wire::obsolete_reason(wire::int_to_status(unsigned(status)));
  std::string_view text(name.data(), name.size());
  return text.empty() || text.starts_with('<') ? "Unknown" : std::string(text);
}

std::string randomBoundary() {
  static const char kAlnum[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  thread_local std::mt19937 random{std::random_device()()};
  std::string out = "movra-byteranges-";
  for (int i = 0; i < 16; ++i) out += kAlnum[random() % (sizeof kAlnum - 1)];
  return out;
}

bool isTokenChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The request line and headers of a head (the text up to and with its empty
// line): false when it is not one.
bool readHead(std::string_view text, Request& req) {
  size_t eol = text.find("\r\n");
  std::string_view line = text.substr(0, eol);
  size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
  if (sp1 == std::string_view::npos || sp2 == sp1) return false;
  req.method = std::string(line.substr(0, sp1));
  req.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
  req.version = std::string(line.substr(sp2 + 1));
  if (req.method.empty() || req.target.empty() ||
      !std::all_of(req.method.begin(), req.method.end(), isTokenChar))
    return false;
  for (size_t at = eol + 2; at + 2 < text.size();) {
    size_t next = text.find("\r\n", at);
    std::string_view field = text.substr(at, next - at);
    at = next + 2;
    size_t colon = field.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    std::string_view name = field.substr(0, colon), value = field.substr(colon + 1);
    // A name with blanks or a folded line could be read otherwise by another.
    if (!std::all_of(name.begin(), name.end(), isTokenChar)) return false;
    if (value.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos) return false;
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    req.headers.emplace(std::string(name), std::string(value));
  }
  return true;
}

// The length a request's body declares: 0 without one, nullopt when it is
// declared in a way that cannot be read (no number, lengths that differ).
std::optional<size_t> declaredLength(const Request& req) {
  std::optional<size_t> length = 0;
  auto [first, last] = req.headers.equal_range("Content-Length");
  for (auto it = first; it != last; ++it) {
    const std::string& v = it->second;
    if (v.empty() || v.size() > 18 ||
        !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    size_t n = std::stoull(v);
    if (it != first && n != *length) return std::nullopt;
    length = n;
  }
  return length;
}

// The first byte and the length a range names in a body of `size` bytes.
std::pair<size_t, size_t> span(std::pair<ssize_t, ssize_t> range, size_t size) {
  auto length = ssize_t(size);
  if (range.first == -1 && range.second == -1) return {0, size};
  if (range.first == -1) {
    range.first = std::max<ssize_t>(0, length - range.second);
    range.second = length - 1;
  }
  if (range.second == -1) range.second = length - 1;
  return {size_t(range.first), size_t(range.second - range.first) + 1};
}

std::string contentRange(size_t offset, size_t length, size_t size) {
  return "bytes " + std::to_string(offset) + "-" + std::to_string(offset + length - 1) + "/" +
         std::to_string(size);
}

// Cuts a 206 answer's body to the request's ranges: one range as it is, more
// as multipart/byteranges; 416 when a range starts beyond the end.
void applyRanges(const Request& req, Response& res) {
  if (res.status != 206 || req.ranges.empty() || res.provider) return;
  size_t size = res.body.size();
  for (const auto& range : req.ranges) {
    auto [offset, length] = span(range, size);
    if (offset >= size || length == 0) {
      res.status = 416;
      res.body.clear();
      res.headers.erase("Content-Type");
      return;
    }
  }
  if (req.ranges.size() == 1) {
    auto [offset, length] = span(req.ranges[0], size);
    length = std::min(length, size - offset);
    res.set_header("Content-Range", contentRange(offset, length, size));
    res.body = res.body.substr(offset, length);
    return;
  }
  std::string type = res.get_header_value("Content-Type");
  std::string boundary = randomBoundary();
  std::string parts;
  for (const auto& range : req.ranges) {
    auto [offset, length] = span(range, size);
    length = std::min(length, size - offset);
    parts += "--" + boundary + "\r\n";
    if (!type.empty()) parts += "Content-Type: " + type + "\r\n";
    parts += "Content-Range: " + contentRange(offset, length, size) + "\r\n\r\n";
    parts.append(res.body, offset, length);
    parts += "\r\n";
  }
  parts += "--" + boundary + "--\r\n";
  res.body = std::move(parts);
  res.headers.erase("Content-Type");
  res.set_header("Content-Type", "multipart/byteranges; boundary=" + boundary);
}

// Bytes to a socket within a deadline, gathered so that many small pieces of
// an answer go out in few writes.
class Writer {
 public:
  Writer(int fd, Clock::time_point deadline) : fd_(fd), deadline_(deadline) {}

  bool Write(const char* data, size_t size) {
    if (failed_) return false;
    if (pending_.size() + size > kWriteBuffer && !Flush()) return false;
    if (size >= kWriteBuffer) return send(data, size);
    pending_.append(data, size);
    return true;
  }
  bool Write(std::string_view text) { return Write(text.data(), text.size()); }

  bool Flush() {
    if (failed_) return false;
    bool sent = send(pending_.data(), pending_.size());
    pending_.clear();
    return sent;
  }

 private:
  bool send(const char* data, size_t size) {
    while (size > 0) {
      ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        data += n;
        size -= size_t(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        auto left = std::chrono::ceil<milliseconds>(deadline_ - Clock::now());
        if (left.count() <= 0) break;
        pollfd fd{fd_, POLLOUT, 0};
        int ready = ::poll(&fd, 1, int(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0 && (fd.revents & (POLLERR | POLLHUP))) break;
        continue;
      }
      break;
    }
    failed_ = size > 0;
    return !failed_;
  }

  int fd_;
  Clock::time_point deadline_;
  std::string pending_;
  bool failed_ = false;
};

}  // namespace

struct Server::Impl {
  struct Connection;

  explicit Impl(Limits l) : limits(l), workers(l.workers) {}

  Limits limits;
  std::function<void(Request&)> onHeaders;
  Handler handler;
  std::function<void(Response&)> onError;
  std::function<void(const Request&, const Response&)> logger;

  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  asio::steady_timer acceptPause{io};
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard;
  Workers workers;
  std::atomic<bool> running{false}, stopping{false};
  // The open connections, touched on the I/O thread only.
  std::list<std::weak_ptr<Connection>> open;
  size_t accepted = 0;

  void accept();
  void stop();
  // Writes the answer on the calling thread; false when the client did not
  // take all of it in time.
  bool write(int fd, const Request& req, Response& res, bool close);
};

struct Server::Impl::Connection : std::enable_shared_from_this<Connection> {
  Connection(Impl& impl, tcp::socket socket) : impl(impl), stream(std::move(socket)) {}

  Impl& impl;
  beast::tcp_stream stream;
  std::string inbox;  // read and not yet taken
  Request req;
  size_t bodyBytes = 0;  // declared by the request being read
  size_t served = 0;
  bool busy = false;  // a worker holds the connection

  void start() {
    keepFromChildren(stream.socket().native_handle());
    beast::error_code ec;
    stream.socket().set_option(tcp::no_delay(true), ec);
    auto remote = stream.socket().remote_endpoint(ec);
    if (!ec) {
      auto address = remote.address();
      if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
      remoteAddr = address.to_string();
      remotePort = remote.port();
    }
    waitForRequest();
  }

  // An idle connection is a socket and a buffer until its client sends a
  // byte or the idle time is up.
  void waitForRequest() {
    if (impl.stopping) return close();
    if (!inbox.empty()) return readHeaders();
    stream.expires_after(impl.limits.idle);
    inbox.resize(2048);
    stream.async_read_some(asio::buffer(inbox),
                           [self = shared_from_this()](beast::error_code ec, size_t n) {
                             self->inbox.resize(n);
                             if (ec) return self->close();
                             self->readHeaders();
                           });
  }

  // The head whole (within its size limit and deadline however it trickles
  // in), then parsed at once.
  void readHeaders() {
    stream.expires_after(impl.limits.headers);
    asio::async_read_until(stream, asio::dynamic_buffer(inbox, kHeaderBytes), "\r\n\r\n",
                           [self = shared_from_this()](beast::error_code ec, size_t size) {
                             self->headersRead(ec, size);
                           });
  }

  void headersRead(beast::error_code ec, size_t size) {
    req = Request();
    if (ec == asio::error::not_found) return refuse(400);
    if (ec) return close();
    bool read = readHead(std::string_view(inbox).substr(0, size), req);
    inbox.erase(0, size);
    req.remote_addr = remoteAddr;
    req.remote_port = remotePort;
    if (!read) return refuse(400);
    if (req.target.size() > kMaxTarget) return refuse(414);
    if (!isMethod(req.method) || (req.version != "HTTP/1.0" && req.version != "HTTP/1.1") ||
        !ParseTarget(req.target, req.path, req.params))
      return refuse(400);
    if (req.has_header("Range") && !ParseRanges(req.get_header_value("Range"), req.ranges))
      return refuse(416);
    if (impl.onHeaders) impl.onHeaders(req);
    if (req.leave_body) return answer();

    // Only bodies of a declared length are read.
    if (req.has_header("Transfer-Encoding")) return refuse(411);
    std::optional<size_t> length = declaredLength(req);
    if (!length) return refuse(400);
    if (*length > impl.limits.bodyBytes) return refuse(413);
    bodyBytes = *length;
    if (bodyBytes == 0) return answer();
    stream.expires_after(impl.limits.body);
    if (equalsLower(req.get_header_value("Expect"), "100-continue") && inbox.empty()) {
      static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      return asio::async_write(stream, asio::buffer(kContinue),
                               [self = shared_from_this()](beast::error_code ec, size_t) {
                                 if (ec) return self->close();
                                 self->readBody();
                               });
    }
    readBody();
  }

  // The body, within the deadline set when the headers ended, in pieces
  // as they come.
  void readBody() {
    if (req.body.empty() && !inbox.empty()) {
      size_t take = std::min(inbox.size(), bodyBytes);
      req.body.assign(inbox, 0, take);
      inbox.erase(0, take);
    }
    size_t at = req.body.size();
    if (at == bodyBytes) return answer();
    size_t piece = std::min<size_t>(bodyBytes - at, size_t(64) << 10);
    req.body.resize(at + piece);
    stream.async_read_some(asio::buffer(req.body.data() + at, piece),
                           [self = shared_from_this(), at](beast::error_code ec, size_t n) {
                             self->req.body.resize(at + n);
                             if (ec == beast::error::timeout ||
                                 ec == asio::error::connection_reset ||
                                 ec == asio::error::operation_aborted)
                               return self->close();
                             // A body cut short by the client's end among them.
                             if (ec) return self->refuse(400);
                             self->readBody();
                           });
  }

  // An answer of the transport's own, after which the connection closes:
  // the rest of what the client sent cannot be read as a request.
  void refuse(int status) {
    req.remote_addr = remoteAddr;
    req.remote_port = remotePort;
    Response res;
    res.status = status;
    if (impl.onError) impl.onError(res);
    hand([self = shared_from_this(), res = std::move(res)]() mutable {
      self->impl.write(self->stream.socket().native_handle(), self->req, res, true);
      if (self->impl.logger) self->impl.logger(self->req, res);
      return false;
    });
  }

  void answer() {
    ++served;
    hand([self = shared_from_this()] {
      Impl& impl = self->impl;
      const Request& req = self->req;
      Response res;
      try {
        if (impl.handler) impl.handler(req, res);
      } catch (...) {
        // The server's handler answers its own failures; a bare one's are 500.
        res = Response();
        res.status = 500;
      }
      if (res.status == -1) res.status = impl.handler ? (req.ranges.empty() ? 200 : 206) : 404;
      applyRanges(req, res);
      if (res.status >= 400 && res.body.empty() && !res.provider && impl.onError) impl.onError(res);
      bool keep = !req.leave_body && self->served < kRequestsPerConnection && !impl.stopping &&
                  !equalsLower(req.get_header_value("Connection"), "close") &&
                  !equalsLower(res.get_header_value("Connection"), "close") &&
                  (req.version == "HTTP/1.1" ||
                   equalsLower(req.get_header_value("Connection"), "keep-alive")) &&
                  !untilClose(req, res);
      bool sent = impl.write(self->stream.socket().native_handle(), req, res, !keep);
      if (impl.logger) impl.logger(req, res);
      return sent && keep;
    });
  }

  // Gives the connection to a worker for job, which says whether the
  // connection goes on; then back to the I/O thread.
  template <class Job>
  void hand(Job job) {
    busy = true;
    stream.expires_never();
    impl.workers.Enqueue([self = shared_from_this(), job = std::move(job)]() mutable {
      bool goOn = job();
      asio::post(self->impl.io, [self, goOn] {
        self->busy = false;
        // An idle connection keeps no more than its socket and a small buffer.
        self->req = Request();
        if (self->inbox.empty()) self->inbox.shrink_to_fit();
        if (goOn) {
          self->waitForRequest();
        } else {
          self->linger();
        }
      });
    });
  }

  // Ends the connection after an answer. What the client still sends (the
  // body of a refused request) is read and dropped for a while, so that the
  // client gets to read the answer rather than a reset connection.
  void linger() {
    beast::error_code ec;
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (ec) return close();
    stream.expires_after(impl.limits.idle);
    drain();
  }

  void drain() {
    if (impl.stopping) return close();
    inbox.resize(16 << 10);
    stream.async_read_some(asio::buffer(inbox),
                           [self = shared_from_this()](beast::error_code ec, size_t) {
                             if (ec) return self->close();
                             self->drain();
                           });
  }

  void close() {
    beast::error_code ec;
    stream.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream.socket().close(ec);
  }

  std::string remoteAddr;
  int remotePort = -1;
};

void Server::Impl::accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (stopping || !acceptor.is_open()) return;
    if (ec) {
      // Out of file descriptors or the like: try again shortly rather than
      // spin.
      acceptPause.expires_after(milliseconds(50));
      acceptPause.async_wait([this](beast::error_code) {
        if (!stopping) accept();
      });
      return;
    }
    auto conn = std::make_shared<Connection>(*this, std::move(socket));
    if (++accepted % 1024 == 0) open.remove_if([](const auto& weak) { return weak.expired(); });
    open.push_back(conn);
    conn->start();
    accept();
  });
}

void Server::Impl::stop() {
  stopping = true;
  beast::error_code ec;
  acceptor.close(ec);
  acceptPause.cancel();
  for (auto& weak : open)
    if (auto conn = weak.lock(); conn && !conn->busy) conn->close();
  open.clear();
  guard.reset();
}

bool Server::Impl::write(int fd, const Request& req, Response& res, bool close) {
  Writer out(fd, Clock::now() + limits.answer);
  res.headers.erase("Content-Length");
  res.headers.erase("Transfer-Encoding");
  res.headers.erase("Connection");
  res.headers.erase("Keep-Alive");
  // HTTP/1.0 knows no chunks: an answer of unknown length ends where the
  // connection does.
  bool raw = untilClose(req, res);
  bool chunked = res.provider && res.chunked && !raw;
  bool bodyless = res.status == 204 || res.status == 304 || (res.status >= 100 && res.status < 200);
  if (!res.has_header("Content-Type") && (!res.body.empty() || res.provider) && !bodyless)
    res.set_header("Content-Type", "text/plain");
  if (chunked) {
    res.set_header("Transfer-Encoding", "chunked");
  } else if (!raw && (!bodyless || !res.body.empty())) {
    res.set_header("Content-Length",
                   std::to_string(res.provider ? res.content_length : res.body.size()));
  }
  if (close) {
    res.set_header("Connection", "close");
  } else {
    res.set_header("Keep-Alive", "timeout=" + std::to_string(limits.idle.count() / 1000) +
                                     ", max=" + std::to_string(kRequestsPerConnection));
  }

  std::string head = "HTTP/1.1 " + std::to_string(res.status) + " " + reason(res.status) + "\r\n";
  for (const auto& [name, value] : res.headers) head += name + ": " + value + "\r\n";
  head += "\r\n";
  if (!out.Write(head)) return false;
  if (req.method == "HEAD" || bodyless) return out.Flush();
  if (!res.provider) return out.Write(res.body) && out.Flush();

  bool ok = true;
  size_t offset = 0;
  if (raw) {
    bool done = false;
    DataSink sink;
    sink.write = [&](const char* data, size_t size) {
      ok = ok && out.Write(data, size);
      if (ok) offset += size;
      return ok;
    };
    sink.done = [&] { done = true; };
    while (!done)
      if (!res.provider(offset, 0, sink) || !ok) return false;
    return out.Flush();
  }
  if (!chunked) {
    DataSink sink;
    sink.write = [&](const char* data, size_t size) {
      ok = ok && out.Write(data, size);
      if (ok) offset += size;
      return ok;
    };
    sink.done = [] {};
    while (offset < res.content_length)
      if (!res.provider(offset, res.content_length - offset, sink) || !ok) return false;
    return out.Flush();
  }
  bool done = false;
  // Small pieces (a CSV row each) go out gathered into chunks of some size.
  std::string chunk;
  auto sendChunk = [&] {
    if (chunk.empty()) return ok;
    char line[24];
    int n = std::snprintf(line, sizeof line, "%zx\r\n", chunk.size());
    ok = ok && out.Write(line, size_t(n)) && out.Write(chunk) && out.Write("\r\n", 2);
    chunk.clear();
    return ok;
  };
  DataSink sink;
  sink.write = [&](const char* data, size_t size) {
    if (!ok) return false;
    chunk.append(data, size);
    offset += size;
    return chunk.size() < kWriteBuffer / 2 || sendChunk();
  };
  sink.done = [&] {
    done = true;
    ok = sendChunk() && out.Write("0\r\n\r\n", 5);
  };
  while (!done)
    if (!res.provider(offset, 0, sink) || !ok) return false;
  return out.Flush();
}

Server::Server(Limits limits) : impl_(std::make_unique<Impl>(limits)) {}

Server::~Server() {
  Stop();
  impl_->workers.Stop();
}

const Limits& Server::limits() const { return impl_->limits; }
void Server::SetHeadersHandler(std::function<void(Request&)> handler) {
  impl_->onHeaders = std::move(handler);
}
void Server::SetHandler(Handler handler) { impl_->handler = std::move(handler); }
void Server::SetErrorHandler(std::function<void(Response&)> handler) {
  impl_->onError = std::move(handler);
}
void Server::SetLogger(std::function<void(const Request&, const Response&)> logger) {
  impl_->logger = std::move(logger);
}

int Server::Bind(const std::string& host, int port) {
  beast::error_code ec;
  tcp::resolver resolver(impl_->io);
  auto found = resolver.resolve(host.empty() ? "0.0.0.0" : host, std::to_string(port),
                                tcp::resolver::passive | tcp::resolver::numeric_service, ec);
  if (ec) {
    errno = EADDRNOTAVAIL;
    return -1;
  }
  for (const auto& entry : found) {
    tcp::acceptor& acceptor = impl_->acceptor;
    acceptor.open(entry.endpoint().protocol(), ec);
    if (ec) continue;
    keepFromChildren(acceptor.native_handle());
    // Not SO_REUSEPORT, which would let a second server bind a port in use
    // and silently share its connections.
    acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    acceptor.bind(entry.endpoint(), ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (!ec) return acceptor.local_endpoint().port();
    beast::error_code ignored;
    acceptor.close(ignored);
  }
  errno = ec ? ec.value() : EADDRNOTAVAIL;
  return -1;
}

bool Server::Run() {
  Impl& impl = *impl_;
  if (!impl.acceptor.is_open()) return false;
  // Stopped before it began.
  if (impl.stopping) return true;
  impl.guard.emplace(impl.io.get_executor());
  impl.accept();
  impl.running = true;
  impl.io.run();
  impl.running = false;
  // Answers under way are finished; their connections then close.
  impl.workers.Stop();
  return true;
}

void Server::Stop() {
  Impl& impl = *impl_;
  if (impl.stopping.exchange(true)) return;
  asio::post(impl.io, [&impl] { impl.stop(); });
}

bool Server::Running() const { return impl_->running; }

}  // namespace movra::http
