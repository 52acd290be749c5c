/*
 * Answers HTTP requests for the simulated services and logs what clients asked for. Route ties URL
 * patterns to the body builders and passes them to Serve, which records the request, takes a fault
 * from faults_ and then sends the built body or spoils its delivery. The handlers under /_sim/
 * bypass Serve, so they are neither logged nor faulted, but they read and change the same faults_
 * and requests_. Since httplib runs handlers on several threads, requests_ is touched only under
 * requestsMu_. A caller runs Bind before Run, which blocks until Stop.
 */
#include "server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <cstdio>
#include <memory>

namespace movra::marketsim {

namespace {

constexpr size_t kRequestsKept = 200;
constexpr size_t kBodyKept = 64 * 1024;

void Send(httplib::Response& res, const Answer& a) {
  res.status = a.status;
  res.set_content(a.body, a.contentType.c_str());
}

// Compares in text form because the library reports the two ends as address strings. Ports are
// stored in network byte order, hence ntohs; a socket of another family, such as a Unix one, does
// not match.
bool SameEnd(const sockaddr_storage& addr, const std::string& ip, int port) {
  char text[INET6_ADDRSTRLEN] = {};
  int p = -1;
  if (addr.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    p = ntohs(in->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
    inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    p = ntohs(in6->sin6_port);
  } else {
    return false;
  }
  return p == port && ip == text;
}

// Closes the connection of a request without a byte of answer. The HTTP
// library does not hand its socket to handlers, so it is found by its two ends.
void DropConnection(const httplib::Request& req) {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  // Bounds the scan, since an unlimited or huge descriptor limit would make the loop below very
  // long.
  int last = limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > 65536
                 ? 65536
                 : static_cast<int>(limit.rlim_cur);
  for (int fd = 0; fd < last; ++fd) {
    sockaddr_storage peer{}, local{};
    socklen_t peerLen = sizeof peer, localLen = sizeof local;
    // Fails for files, pipes and the listening socket, which have no peer; those are skipped.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) continue;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0) continue;
    // Both ends must match: other connections share the local end, and a client in the same
    // process holds a socket with the ends swapped.
    if (SameEnd(peer, req.remote_addr, req.remote_port) &&
        SameEnd(local, req.local_addr, req.local_port)) {
      // Shut down but not closed: the library still owns the descriptor, and closing it here could
      // let the number be reused before the library closes it again.
      shutdown(fd, SHUT_RDWR);
      return;
    }
  }
}

// Credentials are never kept; the library's own entries for the two socket
// ends are no headers the client sent.
bool Unrecorded(const std::string& header) {
  for (const char* name : {"Authorization", "Proxy-Authorization", "Cookie", "REMOTE_ADDR",
                           "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"}) {
    // Header names are case-insensitive in HTTP, so "authorization" must be caught too.
    if (strcasecmp(header.c_str(), name) == 0) return true;
  }
  return false;
}

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

void Str(Writer& w, std::string_view s) {
  w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}

void WriteRule(Writer& w, const Rule& r) {
  w.StartObject();
  w.Key("name");
  Str(w, FaultName(r.fault));
  w.Key("endpoint");
  Str(w, r.endpoint ? EndpointName(*r.endpoint) : "");
  w.Key("code");
  Str(w, r.code);
  w.Key("path");
  Str(w, r.path);
  w.Key("times");
  // The count goes out under the same name that POST /_sim/fault accepts.
  w.Int(r.remaining);
  w.EndObject();
}

}  // namespace

// Start-up faults and routes are in place before Bind can be called, so the first request already
// meets them.
Server::Server(Options options) : options_(std::move(options)) {
  for (const Rule& r : options_.faults) faults_.Add(r);
  Route();
  if (options_.verbose) {
    http_.set_logger([](const httplib::Request& req, const httplib::Response& res) {
      std::fprintf(stderr, "%s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
    });
  }
}

int Server::Bind() {
  // Port 0 lets the system choose a free port, and the library returns the chosen number.
  if (options_.port == 0) return http_.bind_to_any_port(options_.host);
  return http_.bind_to_port(options_.host, options_.port) ? options_.port : -1;
}

bool Server::Run() { return http_.listen_after_bind(); }

bool Server::Running() const { return http_.is_running(); }

void Server::Stop() { http_.stop(); }

// Evaluated per request, so without a fixed day a long-running server moves on at midnight UTC.
Day Server::CurrentDay() const { return options_.today ? *options_.today : Today(); }

void Server::Record(const httplib::Request& req) {
  Request r;
  r.method = req.method;
  r.path = req.path;
  // Only the logged copy is cut; the handler still sees the whole body.
  r.body = req.body.substr(0, kBodyKept);
  for (const auto& [k, v] : req.params) r.query.emplace_back(k, v);
  for (const auto& [k, v] : req.headers) {
    if (!Unrecorded(k)) r.headers.emplace_back(k, v);
  }
  // The entry is built before locking to keep the lock short. Once 200 entries are exceeded, the
  // oldest one goes.
  std::lock_guard lock(requestsMu_);
  requests_.push_back(std::move(r));
  if (requests_.size() > kRequestsKept) requests_.pop_front();
}

// The request is recorded before the fault is taken, so faulted requests show up in the log as
// well. build runs before Serve returns, which is why the handlers' lambdas may capture their
// locals by reference.
void Server::Serve(const httplib::Request& req, httplib::Response& res, Endpoint endpoint,
                   const std::string& code, const std::function<Answer(Fault)>& build) {
  Record(req);
  Fault fault = faults_.Take(endpoint, code, req.path);
  switch (fault) {
    case Fault::kHtml500:
      Send(res, HtmlError(500, "Internal Server Error"));
      return;
    case Fault::kNoAnswer:
      DropConnection(req);
      // Goes nowhere once the socket is shut down; it is what the client gets if no matching
      // socket was found.
      res.status = 500;
      return;
    case Fault::kTruncated: {
      Answer a = build(Fault::kNone);
      // Cut before the content is set, so the announced length fits the shortened body: 101 bytes
      // become a complete response of 50, which only a parser can tell is broken.
      a.body.resize(a.body.size() / 2);
      Send(res, a);
      return;
    }
    case Fault::kDropHeaders:
    case Fault::kDropBody: {
      Answer a = build(Fault::kNone);
      // The library calls the provider after Serve has returned, so the body needs an owner that
      // the lambda carries along.
      auto body = std::make_shared<std::string>(std::move(a.body));
      // For a body of 101 bytes both faults announce 101; kDropBody then sends 50 of them and
      // kDropHeaders none.
      size_t cut = fault == Fault::kDropBody ? body->size() / 2 : 0;
      res.status = a.status;
      // Returning false from the provider makes the library close the
      // connection after what was written, short of the announced length.
      res.set_content_provider(body->size(), a.contentType.c_str(),
                               [body, cut](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset < cut) sink.write(body->data() + offset, cut - offset);
                                 return false;
                               });
      return;
    }
    default:
      // No fault and the shape faults end here; the builder itself applies the shape.
      Send(res, build(fault));
  }
}

void Server::Route() {
  using httplib::Request;
  using httplib::Response;

  http_.Get("/DownloadSchemeData_Po.aspx", [this](const Request& req, Response& res) {
    Serve(req, res, Endpoint::kAmfi, "", [&](Fault f) {
      // Checked inside the builder, so a bad request is still recorded and a transport fault takes
      // precedence over the 400.
      if (req.get_param_value("mf") != "0") return HtmlError(400, "Bad Request");
      return AmfiDirectory(f);
    });
  });

  http_.Get(R"(/mf/(.*))", [this](const Request& req, Response& res) {
    std::string code = req.matches[1];
    Serve(req, res, Endpoint::kMfNav, code,
          [&](Fault f) { return MutualFundNav(code, CurrentDay(), f); });
  });

  http_.Get("/api/schemes.json", [this](const Request& req, Response& res) {
    Serve(req, res, Endpoint::kNpsSchemes, "", [&](Fault f) { return NpsDirectory(f); });
  });

  http_.Get(R"(/api/schemes/([^/]*)/nav\.json)", [this](const Request& req, Response& res) {
    std::string id = req.matches[1];
    Serve(req, res, Endpoint::kNpsNav, id, [&](Fault f) { return NpsNav(id, CurrentDay(), f); });
  });

  http_.Get("/api/cii/v2.json", [this](const Request& req, Response& res) {
    Serve(req, res, Endpoint::kCii, "", [&](Fault f) { return CostInflation(f); });
  });

  http_.Get(R"(/v8/finance/chart/(.+))", [this](const Request& req, Response& res) {
    std::string symbol = req.matches[1];
    Serve(req, res, Endpoint::kChart, symbol, [&](Fault f) {
      return Chart(symbol, req.get_param_value("interval"), req.get_param_value("range"),
                   CurrentDay(), f);
    });
  });

  http_.Post("/", [this](const Request& req, Response& res) {
    std::string code;
    // The code serves only to match fault rules; Portfolio gets the whole query. It runs to the
    // end of the line, or of the body when no newline follows, and stays empty without the marker.
    if (auto at = req.body.find("WHERE s.code = "); at != std::string::npos) {
      auto start = at + std::string_view("WHERE s.code = ").size();
      code = req.body.substr(start, req.body.find('\n', start) - start);
    }
    Serve(req, res, Endpoint::kPortfolio, code, [&](Fault f) {
      return Portfolio(req.body, req.get_header_value("Authorization"),
                       req.get_param_value("default_format"), f);
    });
  });

  auto listFaults = [this](const Request&, Response& res) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    w.Key("faults");
    w.StartArray();
    for (const Rule& r : faults_.List()) WriteRule(w, r);
    w.EndArray();
    w.EndObject();
    res.set_content(buffer.GetString(), "application/json");
  };

  http_.Get("/_sim/faults", listFaults);

  http_.Post("/_sim/fault", [this, listFaults](const Request& req, Response& res) {
    // Assembles the text form that ParseRule reads: name X, endpoint E and code C give "X@E/C". A
    // code without an endpoint does not fit that form and is set on the parsed rule further down.
    std::string text = req.get_param_value("name");
    if (req.has_param("endpoint")) {
      text += "@" + req.get_param_value("endpoint");
      if (req.has_param("code")) text += "/" + req.get_param_value("code");
    }
    std::string error;
    auto rule = ParseRule(text, &error);
    if (rule && req.has_param("path")) rule->path = req.get_param_value("path");
    if (rule && !req.has_param("endpoint") && req.has_param("code")) {
      rule->code = req.get_param_value("code");
    }
    if (rule && req.has_param("times")) {
      try {
        // std::stoi throws for text that is no number and for values beyond int; both end in the
        // 400 below.
        rule->remaining = std::stoi(req.get_param_value("times"));
      } catch (const std::exception&) {
        rule.reset();
        error = "times must be a number";
      }
    }
    // A negative count leaves the rule set and no message from the block above, hence the fallback
    // text. Zero is accepted.
    if (!rule || rule->remaining < 0) {
      res.status = 400;
      res.set_content((error.empty() ? "times must not be negative" : error) + "\n", "text/plain");
      return;
    }
    faults_.Add(*rule);
    listFaults(req, res);
  });

  http_.Post("/_sim/reset", [this](const Request&, Response& res) {
    // Start-up rules live in the same faults_ and are not added again.
    faults_.Clear();
    {
      std::lock_guard lock(requestsMu_);
      requests_.clear();
    }
    res.set_content("{}", "application/json");
  });

  http_.Get("/_sim/requests", [this](const Request&, Response& res) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    auto pairs = [&](const char* key, const auto& list) {
      w.Key(key);
      w.StartObject();
      for (const auto& [k, v] : list) {
        // Repeated names are written as they come, so a query with the same key twice yields a
        // JSON object with that key twice.
        Str(w, k);
        Str(w, v);
      }
      w.EndObject();
    };
    w.StartObject();
    w.Key("requests");
    w.StartArray();
    {
      std::lock_guard lock(requestsMu_);
      // Qualified because the using-declaration at the top of Route makes plain Request mean the
      // library's type.
      for (const Server::Request& r : requests_) {
        w.StartObject();
        w.Key("method");
        Str(w, r.method);
        w.Key("path");
        Str(w, r.path);
        pairs("query", r.query);
        pairs("headers", r.headers);
        w.Key("body");
        Str(w, r.body);
        w.EndObject();
      }
    }
    w.EndArray();
    w.EndObject();
    res.set_content(buffer.GetString(), "application/json");
  });
}

}  // namespace movra::marketsim
