// movra's web server: the JSON API under /api/, the embedded front end under
// /static/, and the page shell for every other path.
#pragma once

#include <functional>
#include <string>

#include "http/message.h"
#include "http/transport.h"

namespace movra::store {
class Store;
}

namespace movra::http {

inline constexpr int kPort = 7500;

// Gives an error answer without a body of its own its {"error"} body.
void Finish(Response& res);

// Installs the shared layers (framing checks and the held-back body
// encoding when the headers arrive; access log, failure recovery, host and
// origin checks, trailing-slash redirects), every route and the page-shell
// fallback. `listenHost` is the address the server is bound to; requests
// naming it as their host are accepted besides the loopback names. With
// prebuild, each publication of the store's data builds the caches before
// it is published and the report answers right after (http/cache/answers.h). The
// store must outlive the server.
void Setup(Server& srv, store::Store& store, const std::string& listenHost, bool prebuild = false);

// Binds host:port (port 0 takes a free one), calls onListening with the bound
// port, and serves until srv.Stop(). A failure to bind is fatal.
void Serve(Server& srv, const std::string& host, int port,
           const std::function<void(int port)>& onListening = nullptr);

// The serve command's server: port 7500 on 127.0.0.1, or on the address in
// MOVRA_LISTEN. Once the port is bound, whileServing (if given) runs on a
// thread of its own beside the publication of the tables as they are.
// Returns only by a fatal error.
void Listen(store::Store& store, std::function<void()> whileServing = nullptr);

}  // namespace movra::http
