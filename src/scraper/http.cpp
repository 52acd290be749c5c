/*
 * Runs each request as one blocking libcurl transfer and returns the status and the collected
 * body. Get and Post both end in perform, which sets up a fresh handle, so requests share no
 * connection, header or credential. Failures come back as a Result, never as a libcurl code. The
 * remaining functions read service addresses from the environment and cut them into the form that
 * callers append paths to or show in messages.
 */
#include "scraper/http.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>

namespace movra::scraper::http {
namespace {

// Slow services are waited for as long as they keep the connection; only a
// host that never answers the connection attempt is given up on.
constexpr long kConnectTimeoutSeconds = 60;
constexpr long kMaxRedirects = 20;
constexpr const char* kUserAgent = "movra/0.1";

// Has to run before the first handle is made. The once flag lets several threads make their first
// request together while the library is set up a single time.
void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl calls this once per piece of the body as it arrives, so it appends rather than assigns.
size_t appendBody(char* data, size_t size, size_t count, void* user) {
  // No exception may cross libcurl; a short count makes it end the transfer.
  try {
    static_cast<std::string*>(user)->append(data, size * count);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return size * count;
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// A null body makes a GET and any other a POST, even when the string is empty; `method` serves
// only the error messages. The smart pointers free the handle and the header list on every return
// path.
Result<Response> perform(const char* method, const std::string& url, const std::string* body,
                         const Headers& headers, const Options& options) {
  globalInit();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return Result<Response>::Fail("cannot start an HTTP request to " + url);
  CURL* h = easy.get();

  // libcurl keeps only a pointer to this list, so it has to live until the transfer is over.
  std::unique_ptr<curl_slist, ListDeleter> list;
  auto addHeader = [&](const std::string& line) {
    // Appending returns the head of the list, or null when out of memory.
    curl_slist* head = curl_slist_append(list.get(), line.c_str());
    if (!head) return false;
    // Only the first append makes a new head. Later ones return the pointer already owned, and
    // resetting to that would free the list in use.
    if (!list) list.reset(head);
    return true;
  };
  bool headersOk = true;
  for (const auto& [name, value] : headers) headersOk = headersOk && addHeader(name + ": " + value);
  // libcurl would otherwise wait for a 100 reply before sending larger bodies.
  if (body) headersOk = headersOk && addHeader("Expect:");
  if (!headersOk) return Result<Response>::Fail("cannot build the HTTP request to " + url);

  Response response;
  char errorText[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  // Keeps libcurl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are held to the same two schemes, so an answer cannot send the transfer on to a file
  // or another protocol.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, appendBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &response.Body);
  if (list) curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());
  // An empty user name means no credentials at all; a password alone is not sent.
  if (!options.BasicUser.empty()) {
    // libcurl drops the credential when a redirect leads to another host.
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(h, CURLOPT_USERNAME, options.BasicUser.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, options.BasicPassword.c_str());
  }
  if (body) {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // libcurl does not copy these bytes, so the body must stay alive during the transfer. The
    // explicit size below lets it contain NUL bytes.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body->size()));
  }

  CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) {
    // Not every failure fills the error buffer; the general text for the code stands in when it is
    // empty.
    std::string detail = errorText[0] ? errorText : curl_easy_strerror(code);
    return Result<Response>::Fail(std::string(method) + " " + url + ": " + detail);
  }
  // After redirects this is the status of the last answer, not of the first.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.Status);
  if (!options.AcceptAnyStatus && !IsSuccess(response))
    return Result<Response>::Fail(std::string(method) + " " + url + ": status " +
                                  std::to_string(response.Status));
  return Result<Response>::Ok(std::move(response));
}

// Removes every trailing slash, so appending "/mf/1" never gives a double one.
std::string trimSlash(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

}  // namespace

Result<Response> Get(const std::string& url, const Headers& headers, const Options& options) {
  return perform("GET", url, nullptr, headers, options);
}

Result<Response> Post(const std::string& url, const std::string& body, const Headers& headers,
                      const Options& options) {
  return perform("POST", url, &body, headers, options);
}

std::string Setting(const char* variable, const std::string& fallback) {
  const char* value = std::getenv(variable);
  return value && *value ? value : fallback;
}

std::string BaseURL(const char* variable, const std::string& fallback) {
  return trimSlash(Setting(variable, fallback));
}

Result<std::string> RequiredBaseURL(const char* variable) {
  const char* value = std::getenv(variable);
  if (!value || !*value)
    return Result<std::string>::Fail(std::string(variable) +
                                     " is not set: it must name the market-data service "
                                     "(for example http://127.0.0.1:8080)");
  return Result<std::string>::Ok(trimSlash(value));
}

std::string HostName(const std::string& url) {
  std::string rest = url;
  auto scheme = rest.find("://");
  if (scheme != std::string::npos) rest = rest.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  auto at = rest.rfind('@');
  if (at != std::string::npos) rest = rest.substr(at + 1);
  return rest;
}

}  // namespace movra::scraper::http
