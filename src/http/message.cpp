/*
 * Looks up headers and parameters, fills an answer's body and headers, and parses a request target
 * and a Range header. The value lookups share findNth over a multimap, where entries under one
 * name keep the order they were added in. The setters of Response put their headers in through
 * set_header and so share its rule on line breaks. ParseTarget cuts the target with split before
 * DecodeURL decodes the parts, so an escaped separator such as %26 stays data. ParseRanges
 * collects into a vector of its own and adds to the caller's ranges only once the whole header was
 * read.
 */
#include "http/message.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>

namespace movra::http {
namespace {

// Changes ASCII letters only, whatever the locale, so the order of header names does not depend on
// it.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool hasLineBreak(const std::string& text) {
  return text.find_first_of("\r\n") != std::string::npos;
}

// The pieces of text between the separators, blanks (spaces and tabs) at
// their ends trimmed, empty ones skipped.
template <class Take>
void split(std::string_view text, char separator, Take take) {
  size_t at = 0;
  while (at <= text.size()) {
    // A missing separator gives npos, capped here to the length; at then becomes size + 1 and ends
    // the loop after the last piece.
    size_t end = std::min(text.find(separator, at), text.size());
    std::string_view piece = text.substr(at, end - at);
    while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t'))
      piece.remove_prefix(1);
    while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t')) piece.remove_suffix(1);
    if (!piece.empty()) take(piece);
    at = end + 1;
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// value may hold a partial number when this returns false, so read it only on true.
bool hexAt(std::string_view text, size_t at, size_t digits, int& value) {
  if (at + digits > text.size()) return false;
  value = 0;
  for (size_t i = at; i < at + digits; ++i) {
    int v = hexValue(text[i]);
    if (v < 0) return false;
    value = value * 16 + v;
  }
  return true;
}

// DecodeURL passes four hex digits, so three bytes are enough: 0x20AC becomes E2 82 AC.
void appendUTF8(std::string& out, int code) {
  if (code < 0x80) {
    out += char(code);
  } else if (code < 0x800) {
    out += char(0xC0 | (code >> 6));
    out += char(0x80 | (code & 0x3F));
  } else if (code < 0xD800 || code >= 0xE000) {
    out += char(0xE0 | (code >> 12));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  }
  // A lone surrogate stands for no character and is dropped.
}

template <class Map>
auto findNth(const Map& map, const std::string& key, size_t id) {
  auto [first, last] = map.equal_range(key);
  for (; first != last && id > 0; --id) ++first;
  // last may be the first entry of another key, so running out of values has to give map.end()
  // instead.
  return first == last ? map.end() : first;
}

// True for empty text, which lets the open ends of "5-" and "-20" through.
bool allDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A number of a Range header, -1 for none; false beyond what ssize_t holds.
bool rangeNumber(std::string_view digits, ssize_t& out) {
  out = -1;
  if (digits.empty()) return true;
  // strtoll leaves errno alone on success, so an old ERANGE would look like an overflow here.
  errno = 0;
  // The view points into the middle of the header, while strtoll needs text that ends in a null.
  std::string text(digits);
  long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE) return false;
  out = ssize_t(v);
  return true;
}

}  // namespace

bool NameLess::operator()(const std::string& a, const std::string& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return lower(x) < lower(y); });
}

bool WithHeaders::has_header(const std::string& key) const { return headers.count(key) > 0; }

std::string WithHeaders::get_header_value(const std::string& key, size_t id) const {
  auto it = findNth(headers, key, id);
  return it == headers.end() ? std::string() : it->second;
}

size_t WithHeaders::get_header_value_count(const std::string& key) const {
  return headers.count(key);
}

void WithHeaders::set_header(const std::string& key, const std::string& value) {
  // emplace adds beside the values already there and replaces none. A line break would end the
  // header line early on the wire.
  if (!hasLineBreak(key) && !hasLineBreak(value)) headers.emplace(key, value);
}

bool Request::has_param(const std::string& key) const { return params.count(key) > 0; }

std::string Request::get_param_value(const std::string& key, size_t id) const {
  auto it = findNth(params, key, id);
  return it == params.end() ? std::string() : it->second;
}

void Response::set_redirect(const std::string& url, int code) {
  // Returns before the status is touched, so the answer stays as it was.
  if (hasLineBreak(url)) return;
  set_header("Location", url);
  // A code outside 300 to 399 becomes 302, for example 200.
  status = code >= 300 && code < 400 ? code : 302;
}

void Response::set_content(const char* data, size_t size, const std::string& content_type) {
  body.assign(data, size);
  // set_header only adds, so without this a second call would leave two Content-Type values.
  headers.erase("Content-Type");
  set_header("Content-Type", content_type);
}

void Response::set_content(const std::string& text, const std::string& content_type) {
  set_content(text.data(), text.size(), content_type);
}

void Response::set_content_provider(size_t length, const std::string& content_type,
                                    ContentProvider writer) {
  set_header("Content-Type", content_type);
  content_length = length;
  provider = std::move(writer);
  chunked = false;
}

void Response::set_chunked_content_provider(const std::string& content_type,
                                            ChunkedProvider writer) {
  set_header("Content-Type", content_type);
  content_length = 0;
  // Fits the chunked writer to the ContentProvider type; the length is dropped, since none is
  // known.
  provider = [writer = std::move(writer)](size_t offset, size_t, DataSink& sink) {
    return writer(offset, sink);
  };
  chunked = true;
}

// Whatever is not a complete escape is copied as it stands: "%4" stays "%4", while "%41" becomes
// "A". The output is not decoded again, so "%2541" gives "%41".
std::string DecodeURL(std::string_view s, bool plusAsSpace) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    int value = 0;
    if (s[i] == '%' && i + 1 < s.size() && s[i + 1] == 'u' && hexAt(s, i + 2, 4, value)) {
      appendUTF8(out, value);
      // The loop's own step passes the sixth character of %uXXXX.
      i += 5;
    } else if (s[i] == '%' && i + 1 < s.size() && s[i + 1] != 'u' && hexAt(s, i + 1, 2, value)) {
      out += char(value);
      i += 2;
    } else if (plusAsSpace && s[i] == '+') {
      out += ' ';
    } else {
      out += s[i];
    }
  }
  return out;
}

// path and params may already be filled when this returns false, so a caller must not rely on them
// being untouched. "/a?x=1&x=1&x=2" gives the path "/a" and x twice, as 1 and 2.
bool ParseTarget(const std::string& target, std::string& path, Params& params) {
  size_t count = 0;
  split(target, '?', [&](std::string_view piece) {
    if (count == 0) {
      path = DecodeURL(piece, false);
    } else if (count == 1) {
      // A repeated key=value pair counts once.
      std::set<std::string_view> seen;
      split(piece, '&', [&](std::string_view pair) {
        // Compared before decoding, so "a=1" and "a=%31" are two pairs.
        if (!seen.insert(pair).second) return;
        std::string_view key, value;
        split(pair, '=', [&](std::string_view part) {
          if (key.empty()) {
            key = part;
          } else {
            value = part;
          }
        });
        if (!key.empty()) params.emplace(DecodeURL(key, true), DecodeURL(value, true));
      });
    }
    ++count;
  });
  return count <= 2;
}

// "bytes=0-99,-20" gives {0, 99} and {-1, 20}, in the header's order.
bool ParseRanges(const std::string& header, Ranges& ranges) {
  std::string_view text = header;
  if (!text.starts_with("bytes=")) return false;
  text.remove_prefix(6);
  Ranges parsed;
  for (size_t at = 0;;) {
    size_t comma = std::min(text.find(',', at), text.size());
    std::string_view item = text.substr(at, comma - at);
    // Blanks may follow a comma, nothing else may stand around a range.
    if (at > 0)
      while (!item.empty() &&
             (item.front() == ' ' || item.front() == '\t' || item.front() == '\n' ||
              item.front() == '\r' || item.front() == '\f' || item.front() == '\v'))
        item.remove_prefix(1);
    size_t dash = item.find('-');
    // An empty item, as after a trailing comma, has no dash and refuses the whole header.
    if (dash == std::string_view::npos) return false;
    std::string_view first = item.substr(0, dash), last = item.substr(dash + 1);
    // Signs, which strtoll would accept, and a second dash are refused here: "1-2-3" leaves "2-3"
    // as its last part.
    if (!allDigits(first) || !allDigits(last)) return false;
    std::pair<ssize_t, ssize_t> range;
    if (!rangeNumber(first, range.first) || !rangeNumber(last, range.second)) return false;
    if (range.first != -1 && range.second != -1 && range.first > range.second) return false;
    parsed.push_back(range);
    if (comma == text.size()) break;
    at = comma + 1;
  }
  ranges.insert(ranges.end(), parsed.begin(), parsed.end());
  return true;
}

}  // namespace movra::http
