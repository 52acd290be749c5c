// movra's own request and answer, as the route handlers see them. The
// transport fills a Request from the wire and writes the Response back;
// the handlers, guards and kept answers never see the transport. The
// member names are those the handlers were written against.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace movra::http {

// Header names compare without regard to case.
struct NameLess {
  bool operator()(const std::string& a, const std::string& b) const;
};
using Headers = std::multimap<std::string, std::string, NameLess>;
using Params = std::multimap<std::string, std::string>;
// First and last byte as a Range header gives them; -1 where one is left out.
using Ranges = std::vector<std::pair<ssize_t, ssize_t>>;

// Where a content provider writes an answer's body. write returns false once
// the client is gone or too slow; done ends an answer of unknown length.
struct DataSink {
  std::function<bool(const char* data, size_t size)> write;
  std::function<void()> done;
};
// Writes the bytes from offset on (length of them for an answer of known
// length); false when the answer cannot be completed.
using ContentProvider = std::function<bool(size_t offset, size_t length, DataSink& sink)>;
// Writes the next piece of an answer of unknown length, offset bytes in;
// calls sink.done after the last.
using ChunkedProvider = std::function<bool(size_t offset, DataSink& sink)>;

// The headers of a request or an answer.
struct WithHeaders {
  Headers headers;

  bool has_header(const std::string& key) const;
  // The id-th value of the header, or "".
  std::string get_header_value(const std::string& key, size_t id = 0) const;
  size_t get_header_value_count(const std::string& key) const;
  // Adds a value; one holding a line break is dropped.
  void set_header(const std::string& key, const std::string& value);
};

struct Request : WithHeaders {
  std::string method;
  std::string target;  // as sent: path and query
  std::string path;    // decoded, without the query
  std::string version;
  Params params;
  Ranges ranges;
  std::string body;
  std::string remote_addr;
  int remote_port = -1;
  // Set before the body is read (a refused request): the body stays unread,
  // the request is answered as it stands and its connection then closes.
  bool leave_body = false;

  bool has_param(const std::string& key) const;
  std::string get_param_value(const std::string& key, size_t id = 0) const;
};

struct Response : WithHeaders {
  int status = -1;  // -1: not set by the handler (200, or 206 with ranges)
  std::string body;

  // An answer made as it is sent, instead of body.
  ContentProvider provider;
  size_t content_length = 0;  // of a provider's answer; 0 with chunked
  bool chunked = false;

  void set_redirect(const std::string& url, int status = 302);
  void set_content(const char* data, size_t size, const std::string& content_type);
  void set_content(const std::string& text, const std::string& content_type);
  void set_content_provider(size_t length, const std::string& content_type,
                            ContentProvider provider);
  void set_chunked_content_provider(const std::string& content_type, ChunkedProvider provider);
};

using Handler = std::function<void(const Request&, Response&)>;

// %XX (and %uXXXX) decoded; with plusAsSpace, '+' is a space (query text).
std::string DecodeURL(std::string_view text, bool plusAsSpace);

// Splits a request target into its decoded path and query parameters; false
// for a target that holds more than one '?'.
bool ParseTarget(const std::string& target, std::string& path, Params& params);

// The ranges of a Range header ("bytes=0-99,-20"); false when it is
// malformed.
bool ParseRanges(const std::string& header, Ranges& ranges);

}  // namespace movra::http
