#include "http/server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string_view>
#include <thread>
#include <utility>

#include "http/body.h"
#include "http/cache/answers.h"
#include "http/encoding.h"
#include "http/framing.h"
#include "http/guards.h"
#include "http/gzip.h"
#include "http/reply.h"
#include "http/routes.h"
#include "http/static.h"
#include "log/log.h"
#include "model/template/template.h"
#include "store/store.h"
#include "utils/error.h"

namespace movra::http {
namespace {

void forbid(Response& res, std::string_view why) {
  res.status = 403;
  res.set_content("403 forbidden: " + std::string(why) + "\n", "text/plain; charset=utf-8");
}

thread_local std::chrono::steady_clock::time_point requestStart;

// A decoded path may hold line breaks or terminal escapes; they are written
// as \xNN so that each request stays one plain line.
std::string printable(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f || c == '\\') {
      char esc[5];
      std::snprintf(esc, sizeof esc, "\\x%02x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void writeAccessLine(const Request& req, const Response& res) {
  if (res.status == 200 && req.path == kStatusPath) return;
  auto latency =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - requestStart);
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char head[128];
  std::strftime(head, sizeof head, "%Y/%m/%d - %H:%M:%S", &tm);
  std::string line = head;
  std::snprintf(head, sizeof head, " | %3d | %12.3fms | %15s | %-7s ", res.status, latency.count(),
                req.remote_addr.c_str(), printable(req.method).c_str());
  line += head;
  line += "\"" + printable(req.path) + "\"\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

// The transport never sees a request's Accept-Encoding (http/encoding.h):
// JSON answers are compressed here, static files carry forms compressed at
// build time. JSON at the fastest level: answers travel over loopback, where
// time spent squeezing a few megabytes costs more than the bytes it saves.
void finishResponse(const Request& req, Response& res) {
  if (res.status == 200 && res.body.size() >= 256 && !res.has_header("Content-Encoding") &&
      res.get_header_value("Content-Type").starts_with("application/json") &&
      Accepts(req, "gzip")) {
    std::string compressed = Gzip(res.body, Z_BEST_SPEED);
    if (!compressed.empty()) {
      res.body = std::move(compressed);
      res.headers.erase("Content-Length");
      res.set_header("Content-Length", std::to_string(res.body.size()));
      res.set_header("Content-Encoding", "gzip");
    }
  }
  if (res.has_header("Content-Encoding") && !res.has_header("Vary"))
    res.set_header("Vary", "Accept-Encoding");
}

// What an error answer without a text of its own (a request the transport
// could not read, a path no route takes) says in its {"error"} body.
std::string errorText(int status) {
  switch (status) {
    case 400:
      return "The request is malformed.";
    case 408:
      return "The request did not arrive in time.";
    case 413:
      return "The request body is larger than " + std::to_string(kMaxBody >> 20) + " MB.";
    case 414:
      return "The address is longer than " + std::to_string(kMaxTarget) + " bytes.";
    case 416:
      return "The requested range is not satisfiable.";
    default:
      return "The request failed with status " + std::to_string(status) + ".";
  }
}

// The answer of a request that failed with an exception: movra's own
// errors say what is missing or failed; anything else is a fault of the
// server's, named with the request it broke.
void answerFailure(const Request& req, Response& res, std::exception_ptr failure) {
  std::string what;
  try {
    std::rethrow_exception(failure);
  } catch (const movra::Error& e) {
    what = e.what();
  } catch (const std::bad_alloc&) {
    what = "The server ran out of memory answering " + req.path +
           ": close other programs or make the journal smaller, then try again.";
  } catch (const std::exception& e) {
    what = "The server failed answering " + req.path + " (" + e.what() +
           "). This is a fault of movra's: the server log has the details.";
  } catch (...) {
    what = "The server failed answering " + req.path +
           ". This is a fault of movra's: the server log has the details.";
  }
  res = Response();
  ReplyFailure(res, what);
}

bool hasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != text.npos; }

bool isShellMethod(std::string_view method) {
  for (std::string_view m : {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"})
    if (method == m) return true;
  return false;
}

// The layers of a request, from the route table of one server.
struct Layers {
  std::string listenHost;
  std::shared_ptr<const Frontend> frontend;
  std::vector<Route> routes;

  // Once the headers are read, before the body.
  void headers(Request& req) const {
    CheckFraming(req);
    // A template's body, escaped as JSON, is a few times its text at most.
    if (req.path == "/api/templates/upsert") LimitBody(req, 8 * model::templates::kMaxContentBytes);
    HoldBackEncoding(req);
    HoldBackAcceptEncoding(req);
    // Only the static files answer ranges; the transport would cut any answer.
    if (!req.ranges.empty() && !PrepareStaticRanges(req, *frontend)) DropRanges(req);
  }

  // Refusals, guards and trailing-slash redirects; true when one answered.
  bool before(const Request& req, Response& res) const {
    requestStart = std::chrono::steady_clock::now();
    if (AnswerRefusal(req, res)) return true;
    if (!HostAllowed(req, listenHost)) {
      forbid(res, "the Host header names another server");
      return true;
    }
    if (!IsSafeMethod(req.method) && !SameOrigin(req)) {
      forbid(res, "cross-site request");
      return true;
    }
    const std::string& path = req.path;
    std::string_view trimmed = path;
    if (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
    std::string target;
    if (trimmed.size() != path.size() && IsRoute(routes, req.method, trimmed)) {
      target = std::string(trimmed);
    } else if (IsRoute(routes, req.method, path + "/")) {
      target = path + "/";
    }
    if (target.empty()) return false;
    size_t q = req.target.find('?');
    if (q != std::string::npos) target += req.target.substr(q);
    bool get = req.method == "GET" || req.method == "HEAD";
    res.set_redirect(target, get ? 301 : 307);
    return true;
  }

  // The route of the table, or else the page shell; false when neither
  // takes the request.
  bool route(const Request& req, Response& res) const {
    if (AnswerRoute(routes, req, res)) return true;
    // Every other path belongs to the front end, which routes in the browser.
    if (!isShellMethod(req.method) || hasLineBreak(req.path)) return false;
    AnswerShell(req, res, *frontend);
    return true;
  }

  // The whole answer, in this order: refusals, guards and redirects, the
  // routes and the page shell, failures, error bodies, compression.
  void dispatch(const Request& req, Response& res) const {
    try {
      if (!before(req, res) && !route(req, res) && res.status == -1) res.status = 404;
    } catch (...) {
      answerFailure(req, res, std::current_exception());
    }
    if (res.status == -1) res.status = req.ranges.empty() ? 200 : 206;
    Finish(res);
    finishResponse(req, res);
  }
};

}  // namespace

void Finish(Response& res) {
  // Every error answer carries {"error"}; those with a text of their own keep it.
  if (res.status >= 400 && res.body.empty() && !res.provider)
    ReplyError(res, res.status, errorText(res.status));
}

void Setup(Server& srv, store::Store& store, const std::string& listenHost, bool prebuild) {
  auto layers = std::make_shared<Layers>();
  layers->listenHost = listenHost;
  layers->frontend = Frontend::For(listenHost);
  layers->routes = Routes(store, prebuild);
  for (Route& route : layers->routes)
    if (route.Prefix && route.Path == "/static/")
      route.Handler = [frontend = layers->frontend](const Request& req, Response& res) {
        ServeStatic(req, res, *frontend);
      };
  srv.SetHeadersHandler([layers](Request& req) { layers->headers(req); });
  srv.SetHandler([layers](const Request& req, Response& res) { layers->dispatch(req, res); });
  srv.SetErrorHandler(Finish);
  srv.SetLogger(writeAccessLine);
}

void Serve(Server& srv, const std::string& host, int port,
           const std::function<void(int)>& onListening) {
  int bound = srv.Bind(host, port);
  if (bound < 0) {
    std::string reason = errno ? std::strerror(errno) : "cannot bind";
    std::string where = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    throw movra::Error(ErrorCode::IO,
                       "listen tcp " + where + ":" + std::to_string(port) + ": " + reason);
  }
  if (onListening) onListening(bound);
  if (!srv.Run()) throw movra::Error(ErrorCode::IO, "The server stopped accepting connections");
}

namespace {

int stopPipe[2] = {-1, -1};

void onStop(int signal) {
  // A second signal ends the process at once.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigaction(signal, &fallback, nullptr);
  char which = char(signal);
  [[maybe_unused]] auto n = write(stopPipe[1], &which, 1);
}

// An interrupt, a hang-up or a termination first keeps the answers readers
// built since they were last written, then ends the process as the signal
// would have. A signal the server was started to ignore stays ignored.
void keepOnStop() {
  if (pipe2(stopPipe, O_CLOEXEC) != 0) return;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction was {};
    if (sigaction(signal, nullptr, &was) != 0 || was.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = onStop;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
  std::thread([] {
    char which = 0;
    while (read(stopPipe[0], &which, 1) < 0 && errno == EINTR) {
    }
    try {
      cache::Answers::KeepAll();
    } catch (const std::exception& e) {
      log::Warn(std::string("The answers could not be kept: ") + e.what());
    }
    raise(int(which));
  }).detach();
}

}  // namespace

void Listen(store::Store& store, std::function<void()> whileServing) {
  std::string host = "127.0.0.1";
  if (const char* listen = std::getenv("MOVRA_LISTEN"); listen && *listen) host = listen;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  if (IsWildcard(host)) {
    log::Warn(
        "The server has no login and listens on every interface: anyone who can reach "
        "port " +
        std::to_string(kPort) + " of this machine can read and change your data");
  } else if (!IsLoopback(HostForm(host))) {
    log::Warn("The server has no login: anyone who can reach " + HostForm(host) + ":" +
              std::to_string(kPort) + " can read and change your data");
  }

  // Each open connection takes a file descriptor: the soft limit of 1024
  // that a session usually starts with would refuse connections long before
  // the server is busy.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  Server srv;
  Setup(srv, store, host, true);
  keepOnStop();
  log::Info("Listening on " + std::to_string(kPort));
  // The tables as they are at start are published once the port is bound,
  // so that the front end's files are served at once while the caches are
  // built (readers of the data wait for them) and then the answers.
  std::jthread start;
  std::jthread beside;
  Serve(srv, host, kPort, [&](int) {
    start = std::jthread([&store] {
      store.Publish();
      log::Info("The reports are ready");
    });
    if (whileServing) beside = std::jthread(whileServing);
  });
  throw movra::Error(ErrorCode::IO, "The server stopped");
}

}  // namespace movra::http
