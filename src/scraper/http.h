// The HTTP client every fetcher goes through: libcurl with redirects
// followed, HTTPS, and every transfer bounded in size and time, so that a
// service that streams without end, never answers or trickles fails with an
// error instead of filling the memory or holding the sync for ever. Base
// addresses of the services are settings read from the environment.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "utils/result.h"

namespace movra::scraper::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Response {
  long Status = 0;
  std::string Body;
};

inline bool IsSuccess(const Response& r) { return r.Status >= 200 && r.Status <= 299; }

// No service's answer comes near this: the largest, the full scheme list,
// is a few megabytes.
inline constexpr size_t kMaxBytes = size_t(32) << 20;

// How long one fetch may take: 300 s, or the seconds in the environment
// variable MOVRA_FETCH_TIME_LIMIT (for tests).
std::chrono::milliseconds TimeLimit();

struct Options {
  // Hand back answers of any status: the fetchers decode the body first, so
  // that an error page fails with the decoder's message.
  bool AcceptAnyStatus = false;
  // HTTP Basic credentials; sent only in the request, never logged.
  std::string BasicUser;
  std::string BasicPassword;
  // Largest answer body; a longer one ends the transfer with an error.
  size_t MaxBytes = kMaxBytes;
  // The whole transfer, redirects included; zero takes TimeLimit().
  std::chrono::milliseconds Time{0};
  // A transfer slower than LowSpeedBytes a second for LowSpeedTime ends.
  long LowSpeedBytes = 1024;
  std::chrono::seconds LowSpeedTime{30};
};

// The options of a fetcher that decodes whatever body arrives.
inline Options AnyStatus() {
  Options o;
  o.AcceptAnyStatus = true;
  return o;
}

// A transport failure (or, unless AcceptAnyStatus, a status outside 2xx)
// is an error naming the URL; the body is always complete when ok.
Result<Response> Get(const std::string& url, const Headers& headers = {},
                     const Options& options = {});
Result<Response> Post(const std::string& url, const std::string& body, const Headers& headers = {},
                      const Options& options = {});

// The value of an environment variable, else the fallback (also when empty).
std::string Setting(const char* variable, const std::string& fallback);

// Setting for a service's base address; a trailing slash is dropped so that
// paths can be appended.
std::string BaseURL(const char* variable, const std::string& fallback);

// Like BaseURL for a service without a public default: unset or empty is an
// error that names the variable.
Result<std::string> RequiredBaseURL(const char* variable);

// The host part of a URL ("https://api.mfapi.in/x" gives "api.mfapi.in").
std::string HostName(const std::string& url);

}  // namespace movra::scraper::http
