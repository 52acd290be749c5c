// The route table: every path the server answers besides the page shell,
// with its method and handler. Registration and the trailing-slash redirect
// both read it, so a route is added in exactly one place.
#pragma once

#include <string_view>
#include <vector>

#include "http/message.h"

namespace movra::store {
class Store;
}

namespace movra::http {

struct Route {
  std::string_view Method;  // "GET" or "POST"
  std::string_view Path;
  http::Handler Handler;
  // The route answers every path that begins with Path (the static files).
  bool Prefix = false;
};

// Polled by every open page; its answers stay out of the access log.
inline constexpr std::string_view kStatusPath = "/api/status";

// In the order they are registered; the handlers use the store. The report
// routes keep their answers per data generation (http/cache/answers.h), built at
// each publication of the store's data when prebuild is set.
std::vector<Route> Routes(store::Store& store, bool prebuild = false);

// True when a GET (HEAD counts as GET) or POST of exactly this path is a
// route of the table; a prefix route counts with its own path only.
bool IsRoute(const std::vector<Route>& routes, std::string_view method, std::string_view path);

// Answers the request by the first route of the table that takes it (HEAD
// by a GET route); false when none does.
bool AnswerRoute(const std::vector<Route>& routes, const Request& req, Response& res);

// A handler of the routes alone, without the server's other layers; 404 for
// a request no route takes.
Handler RoutesOnly(std::vector<Route> routes);

}  // namespace movra::http
