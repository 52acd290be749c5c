/*
 * Sends one blocking GET or POST through libcurl and returns the whole body in memory with its
 * status, or an error naming the method and URL. Both go through perform, which sets up a fresh
 * handle per request, lets appendBody collect the bytes through a Sink, and frees the handle and
 * header list on every return. Limits on time, speed and size come from the options, the time
 * limit falling back to the environment. The remaining functions settle base URLs from environment
 * variables and cut the host out of a URL.
 */
#include "scraper/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>

namespace movra::scraper::http {
namespace {

constexpr long kConnectTimeoutSeconds = 60;
constexpr std::chrono::seconds kTimeLimit{300};
constexpr long kMaxRedirects = 20;
constexpr const char* kUserAgent = "movra/0.1";

// Concurrent first requests wait here for a single curl_global_init, which must finish before a
// handle is created.
void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
  std::string* body;
  size_t most;
  bool tooLarge = false;
};

size_t appendBody(char* data, size_t size, size_t count, void* user) {
  // No exception may cross libcurl; a short count makes it end the transfer.
  auto& sink = *static_cast<Sink*>(user);
  size_t n = size * count;
  // Subtracting from the bound avoids an overflowing sum, and the min keeps the difference from
  // wrapping below zero. With most 10 and 8 bytes held, 2 are left: a chunk of 3 is refused whole,
  // one of 2 fits.
  if (n > sink.most - std::min(sink.most, sink.body->size())) {
    sink.tooLarge = true;
    return 0;
  }
  try {
    sink.body->append(data, n);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return n;
}

std::string megabytes(size_t bytes) {
  return bytes >= (size_t(1) << 20) ? std::to_string(bytes >> 20) + " MB"
                                    : std::to_string(bytes) + " bytes";
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

Result<Response> perform(const char* method, const std::string& url, const std::string* body,
                         const Headers& headers, const Options& options) {
  globalInit();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return Result<Response>::Fail("cannot start an HTTP request to " + url);
  CURL* h = easy.get();

  std::unique_ptr<curl_slist, ListDeleter> list;
  auto addHeader = [&](const std::string& line) {
    // Appending returns the head of the list, or null when out of memory.
    curl_slist* head = curl_slist_append(list.get(), line.c_str());
    if (!head) return false;
    // Only the first append hands over ownership. Later ones return the same head, and resetting
    // to it would free the list still in use.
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
  // Keeps libcurl from using signals for its timeouts, which would disturb other threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
  // A positive time in the options wins. Zero must not reach libcurl, where it means no limit at
  // all.
  auto time = options.Time.count() > 0 ? options.Time : TimeLimit();
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(time.count()));
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, options.LowSpeedBytes);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(options.LowSpeedTime.count()));
  // An announced length beyond the bound ends the transfer before it starts;
  // the sink ends one that grows beyond it.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(options.MaxBytes));
  Sink sink{&response.Body, options.MaxBytes};
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, appendBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  // libcurl keeps only the pointer, so the list must live until the transfer ends.
  if (list) curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());
  if (!options.BasicUser.empty()) {
    // libcurl drops the credential when a redirect leads to another host.
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(h, CURLOPT_USERNAME, options.BasicUser.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, options.BasicPassword.c_str());
  }
  if (body) {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->data());
    // The body is not copied either; the explicit size lets it contain zero bytes.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body->size()));
  }

  CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) {
    std::string detail = errorText[0] ? errorText : curl_easy_strerror(code);
    // A short count from the sink surfaces as a general write error, so the flag is what tells an
    // oversized answer from one that ran out of memory.
    if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
      detail = "the answer is larger than " + megabytes(options.MaxBytes);
    else if (code == CURLE_OPERATION_TIMEDOUT)
      detail = "no complete answer in time (" + detail + ")";
    return Result<Response>::Fail(std::string(method) + " " + url + ": " + detail);
  }
  // After redirects this is the status of the last answer.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.Status);
  if (!options.AcceptAnyStatus && !IsSuccess(response))
    return Result<Response>::Fail(std::string(method) + " " + url + ": status " +
                                  std::to_string(response.Status));
  return Result<Response>::Ok(std::move(response));
}

std::string trimSlash(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

}  // namespace

std::chrono::milliseconds TimeLimit() {
  const char* text = std::getenv("MOVRA_FETCH_TIME_LIMIT");
  if (!text || !*text) return kTimeLimit;
  char* end = nullptr;
  double seconds = std::strtod(text, &end);
  // Text left after the number, zero, negatives, NaN and values above 1e9 all give the default of
  // 300 seconds. "2.5" gives 2500 ms, and "0.0001" rounds to 0 and is raised to 1 ms.
  if (*end != '\0' || !(seconds > 0) || seconds > 1e9) return kTimeLimit;
  return std::chrono::milliseconds(std::max<long long>(1, std::llround(seconds * 1000)));
}

Result<Response> Get(const std::string& url, const Headers& headers, const Options& options) {
  return perform("GET", url, nullptr, headers, options);
}

Result<Response> Post(const std::string& url, const std::string& body, const Headers& headers,
                      const Options& options) {
  return perform("POST", url, &body, headers, options);
}

// A variable set to the empty string counts as unset.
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
  // The path is cut off before the '@' is searched, so one in the path is not mistaken for the end
  // of the credentials: "u:p@host:81/a@b" gives "host:81", port included.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  auto at = rest.rfind('@');
  if (at != std::string::npos) rest = rest.substr(at + 1);
  return rest;
}

}  // namespace movra::scraper::http
