// The HTTP client every fetcher goes through: libcurl with redirects
// followed, HTTPS, a connect timeout and no limit on the transfer itself.
// Base addresses of the services are settings read from the environment.
#pragma once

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

struct Options {
  // Hand back answers of any status: the fetchers decode the body first, so
  // that an error page fails with the decoder's message.
  bool AcceptAnyStatus = false;
  // HTTP Basic credentials; sent only in the request, never logged.
  std::string BasicUser;
  std::string BasicPassword;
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
