/*
 * Decides which content codings a client takes and whether it already holds an entity.
 * HoldBackAcceptEncoding must run before Accepts, which reads only the renamed header and without
 * it finds no coding accepted. Both list parsers split at commas and trim blanks around each item.
 */
#include "http/encoding.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "http/guards.h"

namespace movra::http {
namespace {

// Not a name a client sends: whatever arrives under it is dropped first.
constexpr const char* kHeldBack = "X-Movra-Accept-Encoding";

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The weight of one list item ("gzip;q=0.5"); 1 without a q parameter.
double weight(std::string_view params) {
  for (size_t at = 0; at < params.size();) {
    size_t semi = params.find(';', at);
    if (semi == std::string_view::npos) semi = params.size();
    std::string_view p = trim(params.substr(at, semi - at));
    // A weight that does not parse as a number comes out of strtod as 0, which refuses the coding.
    if (p.size() >= 2 && (p[0] == 'q' || p[0] == 'Q') && p[1] == '=')
      return std::strtod(std::string(p.substr(2)).c_str(), nullptr);
    at = semi + 1;
  }
  return 1;
}

}  // namespace

void HoldBackAcceptEncoding(Request& req) {
  req.headers.erase(kHeldBack);
  // The values are copied out first, because erasing the headers destroys the strings the
  // iterators point to.
  std::vector<std::string> values;
  auto [first, last] = req.headers.equal_range("Accept-Encoding");
  for (auto it = first; it != last; ++it) values.push_back(it->second);
  req.headers.erase("Accept-Encoding");
  for (auto& value : values) req.headers.emplace(kHeldBack, std::move(value));
}

bool Accepts(const Request& req, std::string_view coding) {
  // -1 means not mentioned, which differs from a weight of 0. For "gzip;q=0, *" named is 0 and any
  // is 1: gzip is refused, while br is accepted through the star.
  double named = -1, any = -1;
  auto [first, last] = req.headers.equal_range(kHeldBack);
  for (auto it = first; it != last; ++it) {
    std::string_view list = it->second;
    for (size_t at = 0; at <= list.size();) {
      size_t comma = list.find(',', at);
      if (comma == std::string_view::npos) comma = list.size();
      std::string_view item = trim(list.substr(at, comma - at));
      size_t semi = item.find(';');
      // The client's name is lower-cased but coding is not, so callers must pass it in lower case.
      std::string name = Lower(trim(item.substr(0, semi)));
      double q = semi == std::string_view::npos ? 1 : weight(item.substr(semi + 1));
      if (name == coding) named = q;
      if (name == "*") any = q;
      at = comma + 1;
    }
  }
  return named >= 0 ? named > 0 : any > 0;
}

bool ETagMatches(const std::string& header, std::string_view etag) {
  size_t pos = 0;
  while (pos < header.size()) {
    size_t comma = header.find(',', pos);
    if (comma == std::string::npos) comma = header.size();
    std::string_view item = trim(std::string_view(header).substr(pos, comma - pos));
    // Only the header's item loses its weak prefix: W/"a1" matches an etag of "a1", quotes
    // included.
    if (item.starts_with("W/")) item.remove_prefix(2);
    if (item == "*" || item == etag) return true;
    pos = comma + 1;
  }
  return false;
}

}  // namespace movra::http
