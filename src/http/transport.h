// The HTTP transport: accepts connections, reads each request within its
// limits, hands it to the server's handler and writes the answer back. A
// slow or greedy client cannot hold it up: every request must arrive within
// a time limit (request line and headers, then the body, however they
// trickle), every answer must be taken within one, and request bodies have a
// size limit.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "http/message.h"

namespace movra::http {

// The longest request target (path and query); longer ones are answered 414.
inline constexpr size_t kMaxTarget = 8192;

struct Limits {
  // From the first byte of a request to the end of its headers.
  std::chrono::milliseconds headers{10'000};
  // From the end of the headers to the end of the body.
  std::chrono::milliseconds body{120'000};
  // From the first byte of an answer to its last, however slowly the client
  // reads.
  std::chrono::milliseconds answer{120'000};
  // How long an open connection waits for its next request.
  std::chrono::milliseconds idle{5'000};
  // Requests answered at once; further ones wait for a worker.
  size_t workers = 256;
  // Largest request body, as sent (answered 413 beyond it).
  size_t bodyBytes = size_t(64) << 20;  // as kMaxBody
};

class Server {
 public:
  explicit Server(Limits limits = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  const Limits& limits() const;

  // Runs once a request's headers are read, before its body is read: the
  // one place where a request can still be changed. A handler that sets the
  // request's leave_body leaves the body unread and ends the connection
  // after the answer; one that sets "Connection: close" on the request ends
  // it as well.
  void SetHeadersHandler(std::function<void(Request&)> handler);
  // Answers every request that was read whole.
  void SetHandler(Handler handler);
  // Gives the answers the transport makes itself their body: a request it
  // cannot read (400), a body without a declared length (411) or over the
  // limit (413), a target over kMaxTarget (414), a Range header it cannot
  // read (416). A request that does not arrive in time is not answered: its
  // connection is closed.
  void SetErrorHandler(std::function<void(Response&)> handler);
  // Runs after each answer is sent.
  void SetLogger(std::function<void(const Request&, const Response&)> logger);

  // Binds host:port (port 0 takes a free one): the bound port, or -1 with
  // errno set.
  int Bind(const std::string& host, int port);
  // Serves the bound port until Stop; false when it could not.
  bool Run();
  // Ends Run: no new request is read, answers under way are finished.
  void Stop();
  bool Running() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace movra::http
