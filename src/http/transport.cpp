#include "http/transport.h"

#include <sys/socket.h>

#include <cerrno>

#include "http/bounded_server.h"

namespace movra::http {
namespace {

// Not a name a client sends: whatever arrives under it is dropped first.
constexpr const char* kLeaveBody = "X-Movra-Leave-Body";

Request ownRequest(const httplib::Request& from) {
  Request req;
  req.method = from.method;
  req.target = from.target;
  req.path = from.path;
  req.version = from.version;
  for (const auto& [k, v] : from.headers) req.headers.emplace(k, v);
  for (const auto& [k, v] : from.params) req.params.emplace(k, v);
  req.ranges = from.ranges;
  req.body = from.body;
  req.remote_addr = from.remote_addr;
  req.remote_port = from.remote_port;
  req.leave_body = from.has_header(kLeaveBody);
  req.headers.erase(kLeaveBody);
  return req;
}

void libraryResponse(Response&& from, httplib::Response& res) {
  res.status = from.status;
  res.headers.clear();
  // httplib sets the length itself.
  for (const auto& [k, v] : from.headers)
    if (NameLess()(k, "Content-Length") || NameLess()("Content-Length", k))
      res.headers.emplace(k, v);
  res.body = std::move(from.body);
  if (!from.provider) return;
  auto provider = std::make_shared<ContentProvider>(std::move(from.provider));
  auto adapt = [provider](size_t offset, size_t length, httplib::DataSink& sink) {
    DataSink own{sink.write, sink.done};
    return (*provider)(offset, length, own);
  };
  // The provider's Content-Type is already among the headers.
  std::string type = res.get_header_value("Content-Type");
  res.headers.erase("Content-Type");
  if (from.chunked) {
    res.set_chunked_content_provider(
        type, [adapt](size_t offset, httplib::DataSink& sink) { return adapt(offset, 0, sink); });
  } else {
    res.set_content_provider(from.content_length, type, adapt);
  }
}

// httplib's default also sets SO_REUSEPORT, which lets a second server bind
// a port that is in use and silently share its connections.
void socketOptions(socket_t sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

}  // namespace

struct Server::Impl {
  explicit Impl(Limits l) : limits(l), srv(l) {}
  Limits limits;
  BoundedServer srv;
  std::function<void(Request&)> onHeaders;
  Handler handler;
  std::function<void(Response&)> onError;
  std::function<void(const Request&, const Response&)> logger;

  void answer(const httplib::Request& from, httplib::Response& res) {
    Request req = ownRequest(from);
    Response own;
    if (handler) handler(req, own);
    libraryResponse(std::move(own), res);
  }
};

Server::Server(Limits limits) : impl_(std::make_unique<Impl>(limits)) {
  Impl* impl = impl_.get();
  auto& srv = impl->srv;
  srv.SetHeadersHandler([impl](httplib::Request& from) {
    from.headers.erase(kLeaveBody);
    Request req = ownRequest(from);
    if (impl->onHeaders) impl->onHeaders(req);
    from.headers.clear();
    for (const auto& [k, v] : req.headers) from.headers.emplace(k, v);
    from.ranges = req.ranges;
    if (req.leave_body) from.set_header(kLeaveBody, "1");
  });
  srv.set_tcp_nodelay(true);
  srv.set_socket_options(socketOptions);
  srv.set_logger([impl](const httplib::Request& from, const httplib::Response& res) {
    if (!impl->logger) return;
    Request req;
    req.method = from.method;
    req.path = from.path;
    req.target = from.target;
    req.remote_addr = from.remote_addr;
    Response own;
    own.status = res.status;
    impl->logger(req, own);
  });
  // Answers that httplib made itself (a request it could not read).
  srv.set_error_handler(
      httplib::Server::HandlerWithResponse([impl](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty() && impl->onError) {
          Response own;
          own.status = res.status;
          impl->onError(own);
          libraryResponse(std::move(own), res);
        }
        // Unhandled: an error answer is never cut into ranges.
        return httplib::Server::HandlerResponse::Unhandled;
      }));
  // A request whose body is left unread is answered before httplib reads it.
  srv.set_pre_routing_handler([impl](const httplib::Request& from, httplib::Response& res) {
    if (!from.has_header(kLeaveBody)) return httplib::Server::HandlerResponse::Unhandled;
    impl->answer(from, res);
    return httplib::Server::HandlerResponse::Handled;
  });
  auto answer = [impl](const httplib::Request& from, httplib::Response& res) {
    impl->answer(from, res);
  };
  srv.Get(".*", answer);
  srv.Post(".*", answer);
  srv.Put(".*", answer);
  srv.Patch(".*", answer);
  srv.Delete(".*", answer);
  srv.Options(".*", answer);
}

Server::~Server() = default;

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
  errno = 0;
  auto& srv = impl_->srv;
  return port == 0 ? srv.bind_to_any_port(host) : (srv.bind_to_port(host, port) ? port : -1);
}

bool Server::Run() { return impl_->srv.listen_after_bind(); }
void Server::Stop() { impl_->srv.stop(); }
bool Server::Running() const { return impl_->srv.is_running(); }

}  // namespace movra::http
