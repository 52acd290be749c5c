// An httplib server that a slow or greedy client cannot hold up. httplib
// bounds each read of a connection (5 s) but not the whole request, so a
// client that sends one byte a second keeps a worker for ever, and its pool
// has one worker per core. Here every request must arrive within a time
// limit (request line and headers, then the body, however they trickle),
// and every answer must be taken within one,
// connections are served by a pool that grows to many workers, and request
// bodies have a size limit.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <functional>

#include "http/transport.h"

namespace movra::http {

class BoundedServer : public httplib::Server {
 public:
  explicit BoundedServer(Limits limits = {});

  const Limits& limits() const { return limits_; }

  // Runs once a request's headers are read, before its body is read and
  // before routing: the one place where a request can still be changed.
  // A handler that sets "Connection: close" on the request ends the
  // connection after the answer (say, when the body will not be read).
  void SetHeadersHandler(std::function<void(httplib::Request&)> handler) {
    onHeaders_ = std::move(handler);
  }

 private:
  bool process_and_close_socket(socket_t sock) override;

  Limits limits_;
  std::function<void(httplib::Request&)> onHeaders_;
};

}  // namespace movra::http
