/*
 * Sets up and runs the application's HTTP server. Listen picks the address, Setup installs the
 * handlers and Serve binds the port and blocks in the accept loop. A request first passes the
 * pre-routing handler, which stamps its start time, refuses foreign hosts and cross-site writes,
 * and redirects a misplaced trailing slash. Then a route answers, finishResponse may compress the
 * body, and writeAccessLine logs one line from the stamp. httplib tries routes in the order of
 * registration, so the catch-all handlers must stay last.
 */
#include "server/server.h"

#include <sys/socket.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <utility>

#include "log/log.h"
#include "server/allocation.h"
#include "server/api.h"
#include "server/assets/balance.h"
#include "server/capital_gains.h"
#include "server/expense.h"
#include "server/gain.h"
#include "server/harvest.h"
#include "server/income.h"
#include "server/investment.h"
#include "server/liabilities/balance.h"
#include "server/liabilities/interest.h"
#include "server/liabilities/repayment.h"
#include "server/listing.h"
#include "server/overview.h"
#include "server/portfolio_allocation.h"
#include "server/retirement/progress.h"
#include "server/routes.h"
#include "server/schedule_al.h"
#include "server/static.h"

namespace movra::server {
namespace {

using httplib::Request;
using httplib::Response;
using HandlerResponse = httplib::Server::HandlerResponse;

// Every registered route by method, for the trailing-slash redirect: httplib
// does not expose its routes. A route added anywhere adds its path here.
constexpr std::pair<std::string_view, std::string_view> kRoutePaths[] = {
    {"POST", "/api/sync"},
    {"GET", "/api/overview"},
    {"GET", "/api/assets/balance"},
    {"GET", "/api/investment"},
    {"GET", "/api/gain"},
    {"GET", "/api/income"},
    {"GET", "/api/expense"},
    {"GET", "/api/allocation"},
    {"GET", "/api/portfolio_allocation"},
    {"GET", "/api/ledger"},
    {"GET", "/api/price"},
    {"GET", "/api/transaction"},
    {"GET", "/api/harvest"},
    {"GET", "/api/capital_gains"},
    {"GET", "/api/schedule_al"},
    {"GET", "/api/diagnosis"},
    {"GET", "/api/retirement/progress"},
    {"GET", "/api/liabilities/interest"},
    {"GET", "/api/liabilities/balance"},
    {"GET", "/api/liabilities/repayment"},
    {"GET", "/api/editor/files"},
    {"POST", "/api/editor/file"},
    {"POST", "/api/editor/file/delete_backups"},
    {"POST", "/api/editor/validate"},
    {"POST", "/api/editor/save"},
    {"GET", "/api/account/tf_idf"},
    {"GET", "/api/templates"},
    {"POST", "/api/templates/upsert"},
    {"POST", "/api/templates/delete"},
};

// HEAD is looked up as GET because httplib serves HEAD through the GET handlers. "/static/" is
// matched by a pattern and has no row in the table, so it is named here; that makes "/static"
// redirect to "/static/".
bool isRoute(std::string_view method, std::string_view path) {
  if (method == "HEAD") method = "GET";
  if (method == "GET" && path == "/static/") return true;
  return std::any_of(std::begin(kRoutePaths), std::end(kRoutePaths),
                     [&](const auto& r) { return r.first == method && r.second == path; });
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Host name of a Host header or an origin's authority ("name", "name:port",
// "[v6]:port"), lower-cased; empty when it is malformed.
std::string hostName(std::string_view authority) {
  std::string_view name = authority, port;
  // The brackets stay part of the name: "[::1]:8080" splits into "[::1]" and ":8080", and the name
  // then compares equal to the form isLoopback knows.
  if (authority.starts_with('[')) {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return {};
    name = authority.substr(0, close + 1);
    port = authority.substr(close + 1);
  } else if (size_t colon = authority.find(':'); colon != std::string_view::npos) {
    name = authority.substr(0, colon);
    port = authority.substr(colon);
  }
  if (!port.empty()) {
    // port still carries its colon, so a lone ":" is malformed, as is text after "]" that does not
    // begin with one. A bare "::1" fails here too: it splits at its first colon, and the rest,
    // "::1", is not a colon followed by digits.
    if (port.size() < 2 || port[0] != ':') return {};
    if (!std::all_of(port.begin() + 1, port.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return {};
  }
  return lower(name);
}

bool isIPv4(std::string_view name) {
  int dots = 0;
  for (char c : name) {
    if (c == '.') {
      ++dots;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return dots == 3;
}

bool isIPLiteral(std::string_view name) {
  return isIPv4(name) || (name.size() > 2 && name.front() == '[' && name.back() == ']');
}

// An empty address counts as every interface. Both "::" and "[::]" are listed because Listen
// strips brackets, while Setup takes whatever its caller passes.
bool isWildcard(std::string_view address) {
  return address.empty() || address == "0.0.0.0" || address == "::" || address == "[::]";
}

// Expects the lower-cased Host form with brackets, so a raw listen address has to go through
// hostForm first: "::1" would not match.
bool isLoopback(std::string_view name) {
  return name == "localhost" || name == "127.0.0.1" || name == "[::1]";
}

// The listen address in the form it takes inside a Host header.
std::string hostForm(const std::string& address) {
  std::string name = lower(address);
  // A bare "::1" becomes "[::1]", the form hostName returns, so that hostAllowed can compare the
  // two directly.
  if (name.find(':') != std::string::npos && !name.starts_with('[')) name = "[" + name + "]";
  return name;
}

// A page on another site can make the browser send requests here under its
// own host name (DNS rebinding); such a Host names neither the loopback
// interface nor the listen address. Rebinding needs a name, so when listening
// on every interface any address literal is accepted.
bool hostAllowed(const Request& req, const std::string& listenHost) {
  // Browsers always send Host, so a request without one does not come from a rebound page.
  if (!req.has_header("Host")) return true;
  std::string name = hostName(req.get_header_value("Host"));
  if (name.empty()) return false;
  if (isLoopback(name)) return true;
  if (isWildcard(listenHost)) return isIPLiteral(name);
  return name == hostForm(listenHost);
}

// "host[:port]" lower-cased, without the port a scheme implies.
std::string canonicalAuthority(std::string authority, std::string_view scheme) {
  authority = lower(authority);
  std::string_view implied = scheme == "https" ? ":443" : ":80";
  // The colon belongs to the suffix, so "localhost:80" loses its port under http while
  // "localhost:8080" keeps it.
  if (authority.ends_with(implied)) authority.resize(authority.size() - implied.size());
  return authority;
}

// A page of another site may post forms and fetches here; the browser says
// where they come from. Clients that send neither header pass.
bool sameOrigin(const Request& req) {
  if (req.get_header_value("Sec-Fetch-Site") == "cross-site") return false;
  if (!req.has_header("Origin")) return true;
  std::string origin = req.get_header_value("Origin");
  size_t sep = origin.find("://");
  // Browsers send the origin "null" for pages without one of their own, such as sandboxed frames;
  // it has no "://" and is refused.
  if (sep == std::string::npos) return false;
  std::string scheme = lower(origin.substr(0, sep));
  std::string authority = origin.substr(sep + 3);
  if (size_t slash = authority.find('/'); slash != std::string::npos) authority.resize(slash);
  return canonicalAuthority(authority, scheme) ==
         canonicalAuthority(req.get_header_value("Host"), scheme);
}

// These methods skip the origin check in the pre-routing handler, so a route that changes data
// must not be registered under one of them.
bool isSafeMethod(const std::string& method) {
  return method == "GET" || method == "HEAD" || method == "OPTIONS";
}

void forbid(Response& res, std::string_view why) {
  res.status = 403;
  res.set_content("403 forbidden: " + std::string(why) + "\n", "text/plain; charset=utf-8");
}

// Set by the pre-routing handler and read by writeAccessLine. Both run on the thread that serves
// the connection, which handles its requests one after another, so one value per thread is enough.
thread_local std::chrono::steady_clock::time_point requestStart;

// A decoded path may hold line breaks or terminal escapes; they are written
// as \xNN so that each request stays one plain line.
std::string printable(std::string_view text) {
  std::string out;
  // The byte is taken as unsigned; as a signed char, the bytes of UTF-8 text would be negative and
  // fall below 0x20. They pass through unchanged.
  for (unsigned char c : text) {
    // The backslash is escaped as well, as \x5c, so a path that literally contains "\x0a" cannot
    // be mistaken for one that held a line break.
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
  auto latency =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - requestStart);
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  // Requests are logged from several threads, and localtime would share one static buffer among
  // them.
  localtime_r(&now, &tm);
  char head[128];
  std::strftime(head, sizeof head, "%Y/%m/%d - %H:%M:%S", &tm);
  std::string line = head;
  // head is reused once its date is copied into line. snprintf cuts an overlong method to the
  // buffer; the path has no such bound and is therefore appended to the string below.
  std::snprintf(head, sizeof head, " | %3d | %12.3fms | %15s | %-7s ", res.status, latency.count(),
                req.remote_addr.c_str(), printable(req.method).c_str());
  line += head;
  line += "\"" + printable(req.path) + "\"\n";
  // The whole line goes out in a single fwrite, which locks the stream, so lines of concurrent
  // requests do not mix.
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

bool acceptsGzip(const Request& req) {
  std::string accepted = lower(req.get_header_value("Accept-Encoding"));
  return accepted.find("gzip") != std::string::npos;
}

// The fastest level: answers travel over loopback, where time spent squeezing
// a few megabytes of JSON costs more than the bytes it saves.
std::string gzip(const std::string& body) {
  z_stream z{};
  // 15 is zlib's largest window, and adding 16 asks for a gzip header and trailer instead of
  // zlib's own wrapper.
  if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out(deflateBound(&z, body.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  z.avail_in = static_cast<uInt>(body.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // The buffer has the size deflateBound promised, so one call with Z_FINISH is enough to reach
  // Z_STREAM_END. Any other status yields an empty string, on which finishResponse sends the body
  // uncompressed.
  int status = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return status == Z_STREAM_END ? out : std::string();
}

// httplib compresses only a fixed list of content types, which leaves out
// JSON with its charset; the API's answers are compressed here.
void finishResponse(const Request& req, Response& res) {
  // A body that already has an encoding must not be compressed a second time, and one under 256
  // bytes is sent as it is.
  if (res.status == 200 && res.body.size() >= 256 && !res.has_header("Content-Encoding") &&
      res.get_header_value("Content-Type").starts_with("application/json") && acceptsGzip(req)) {
    std::string compressed = gzip(res.body);
    if (!compressed.empty()) {
      res.body = std::move(compressed);
      // The length set so far is that of the uncompressed body. Headers are a multimap and
      // set_header adds an entry, so without the erase the response would carry two lengths.
      res.headers.erase("Content-Length");
      res.set_header("Content-Length", std::to_string(res.body.size()));
      res.set_header("Content-Encoding", "gzip");
    }
  }
  // Also covers a body that its route encoded itself. Without Vary, a cache could hand the encoded
  // bytes to a client that did not ask for them.
  if (res.has_header("Content-Encoding")) res.set_header("Vary", "Accept-Encoding");
}

// httplib's default also sets SO_REUSEPORT, which lets a second server bind
// a port that is in use and silently share its connections.
void socketOptions(socket_t sock) {
  int yes = 1;
  // Lets the server bind its port again right after a restart, while old connections still linger
  // in TIME_WAIT.
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

// Answers 200 with the same page whatever the path, so an unknown path, even one below /api/, does
// not give a 404.
void answerShell(const Request&, Response& res) {
  std::string_view index = Index();
  res.status = 200;
  res.set_content(index.data(), index.size(), "text/html; charset=utf-8");
}

struct SyncRequest {
  bool Journal = false;
  bool Prices = false;
  bool Portfolios = false;
};

// Members of another type than boolean (null aside) make the body undecodable.
bool decodeSyncRequest(const Request& req, Response& res, SyncRequest& out) {
  rapidjson::Document doc;
  if (!DecodeBody(req, res, doc)) return false;
  std::pair<const char*, bool*> fields[] = {
      {"journal", &out.Journal}, {"prices", &out.Prices}, {"portfolios", &out.Portfolios}};
  // Stops at the first wrong type: {"journal": true, "prices": 1} is answered with 400 naming
  // "prices". Journal is already set in out by then, and handleSync drops it because of the false
  // result.
  for (auto& [name, target] : fields) {
    const rapidjson::Value* v = json::FindMember(doc, name);
    if (!v || v->IsNull()) continue;
    if (!v->IsBool()) {
      std::string message = std::string("The member \"") + name + "\" is not a boolean.";
      Reply(
          res,
          [&](json::Writer& w) {
            return w.StartObject() && json::Key(w, "error") && json::String(w, message) &&
                   w.EndObject();
          },
          400);
      return false;
    }
    *target = v->GetBool();
  }
  return true;
}

void handleSync(db::Database& db, const Request& req, Response& res) {
  SyncRequest request;
  if (!decodeSyncRequest(req, res, request)) return;
  // Taken only after the body is decoded, so a malformed request is answered without waiting for a
  // running sync.
  std::lock_guard lock(WriteLock());
  try {
    Sync(db, request.Journal, request.Prices, request.Portfolios);
  } catch (const log::FatalError& e) {
    // The failed step rolled its transaction back and the caches are reset,
    // so every table holds its old or its new content.
    std::string message = e.what();
    log::Error(message);
    Reply(
        res,
        [&](json::Writer& w) {
          return w.StartObject() && json::Key(w, "success") && w.Bool(false) &&
                 json::Key(w, "error") && json::String(w, message) && w.EndObject();
        },
        500);
    return;
  }
  Reply(res, [](json::Writer& w) {
    return w.StartObject() && json::Key(w, "success") && w.Bool(true) && w.EndObject();
  });
}

}  // namespace

// Must run before Serve. The handlers outlive this call, so they capture db and listenHost by
// value, never by reference.
void Setup(httplib::Server& srv, db::DB db, const std::string& listenHost) {
  srv.set_tcp_nodelay(true);
  srv.set_socket_options(socketOptions);
  srv.set_logger(writeAccessLine);
  srv.set_post_routing_handler(finishResponse);
  srv.set_exception_handler([](const Request&, Response& res, std::exception_ptr failure) {
    std::string what = "unknown failure";
    try {
      // Rethrowing is the way to get at the message of an exception_ptr. Something thrown that is
      // no std::exception keeps the text "unknown failure".
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    log::Error(what);
    // The handler may have filled part of the response before it threw; the reset drops that. The
    // cause goes to the log and not to the client.
    res = Response();
    res.status = 500;
  });

  srv.set_pre_routing_handler([listenHost](const Request& req, Response& res) {
    // Comes before the checks, since refused and redirected requests are logged with a latency
    // too.
    requestStart = std::chrono::steady_clock::now();
    if (!hostAllowed(req, listenHost)) {
      forbid(res, "the Host header names another server");
      return HandlerResponse::Handled;
    }
    if (!isSafeMethod(req.method) && !sameOrigin(req)) {
      forbid(res, "cross-site request");
      return HandlerResponse::Handled;
    }
    const std::string& path = req.path;
    std::string_view trimmed = path;
    // The size test keeps "/" itself from being trimmed to an empty path.
    if (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
    std::string target;
    if (trimmed.size() != path.size() && isRoute(req.method, trimmed)) {
      target = std::string(trimmed);
    } else if (isRoute(req.method, path + "/")) {
      target = path + "/";
    }
    if (!target.empty()) {
      // path is decoded and has no query, so the query is copied from the raw target: GET
      // /api/gain/?a=1 is sent to /api/gain?a=1.
      size_t q = req.target.find('?');
      if (q != std::string::npos) target += req.target.substr(q);
      bool get = req.method == "GET" || req.method == "HEAD";
      // Clients may turn a redirected POST into a GET on 301; 307 makes them repeat the method and
      // the body.
      res.set_redirect(target, get ? 301 : 307);
      return HandlerResponse::Handled;
    }
    return HandlerResponse::Unhandled;
  });

  srv.Get(R"(/static/.*)", ServeStatic);
  srv.Post("/api/sync", [db](const Request& req, Response& res) { handleSync(*db, req, res); });
  RegisterOverviewRoutes(srv, db);
  assets::RegisterAssetBalanceRoutes(srv, db);
  RegisterInvestmentRoutes(srv, db);
  RegisterGainRoutes(srv, db);
  RegisterIncomeRoutes(srv, db);
  RegisterExpenseRoutes(srv, db);
  RegisterAllocationRoutes(srv, db);
  RegisterPortfolioAllocationRoutes(srv, db);
  srv.Get("/api/ledger", ReadRoute(db, GetLedger));
  srv.Get("/api/price", ReadRoute(db, GetPrices));
  srv.Get("/api/transaction", ReadRoute(db, GetTransactions));
  RegisterHarvestRoutes(srv, db);
  RegisterCapitalGainsRoutes(srv, db);
  RegisterScheduleALRoutes(srv, db);
  RegisterDiagnosisRoutes(srv, db);
  RegisterRetirementRoutes(srv, db);
  liabilities::RegisterLiabilityInterestRoutes(srv, db);
  liabilities::RegisterLiabilityBalanceRoutes(srv, db);
  liabilities::RegisterLiabilityRepaymentRoutes(srv, db);
  RegisterEditorRoutes(srv, db);
  RegisterPredictionRoutes(srv, db);
  RegisterTemplateRoutes(srv, db);

  // Every other path belongs to the front end, which routes in the browser.
  srv.Get(".*", answerShell);
  // httplib keeps a separate route list for each method, hence one catch-all per method.
  srv.Post(".*", answerShell);
  srv.Put(".*", answerShell);
  srv.Patch(".*", answerShell);
  srv.Delete(".*", answerShell);
  srv.Options(".*", answerShell);
}

void Serve(httplib::Server& srv, const std::string& host, int port,
           const std::function<void(int)>& onListening) {
  // A bind can fail without a system error, for instance when the host name does not resolve; an
  // older errno would then be reported as the reason.
  errno = 0;
  // Port 0 lets the system choose a free port, and bound then holds the chosen one.
  int bound = port == 0 ? srv.bind_to_any_port(host) : (srv.bind_to_port(host, port) ? port : -1);
  if (bound < 0) {
    std::string reason = errno ? std::strerror(errno) : "cannot bind";
    std::string where = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    log::Fatal("listen tcp " + where + ":" + std::to_string(port) + ": " + reason);
  }
  // Called once the port is bound and before the accept loop, so the callback must return for
  // requests to be served.
  if (onListening) onListening(bound);
  if (!srv.listen_after_bind()) log::Fatal("The server stopped accepting connections");
}

void Listen(db::DB db) {
  std::string host = "127.0.0.1";
  // An empty variable counts as unset and keeps the loopback default; isWildcard would read an
  // empty host as every interface.
  if (const char* listen = std::getenv("MOVRA_LISTEN"); listen && *listen) host = listen;
  // The socket functions want "::1" without brackets; hostForm puts them back where a Host form is
  // needed.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  if (isWildcard(host)) {
    log::Warn(
        "The server has no login and listens on every interface: anyone who can reach "
        "port " +
        std::to_string(kPort) + " of this machine can read and change your data");
  } else if (!isLoopback(hostForm(host))) {
    log::Warn("The server has no login: anyone who can reach " + hostForm(host) + ":" +
              std::to_string(kPort) + " can read and change your data");
  }

  httplib::Server srv;
  Setup(srv, std::move(db), host);
  log::Info("Listening on " + std::to_string(kPort));
  Serve(srv, host, kPort);
  log::Fatal("The server stopped");
}

}  // namespace movra::server
