/*
 * Compares the Host and Origin headers with the listen address and with each other. Names are
 * first brought to one form, lower case with IPv6 addresses in brackets, so that plain string
 * comparison is enough. HostAllowed takes the port off and ignores it, while SameOrigin keeps it,
 * since another port is another origin.
 */
#include "http/guards.h"

#include <algorithm>

namespace movra::http {
namespace {

// Returns the host without its port, or an empty string when the header is malformed. "[::1]:8080"
// gives "[::1]"; "localhost:" has a colon without digits and gives nothing, as does a bare "::1",
// whose first colon is taken for the start of a port.
std::string hostName(std::string_view authority) {
  std::string_view name = authority, port;
  if (authority.starts_with('[')) {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return {};
    name = authority.substr(0, close + 1);
    port = authority.substr(close + 1);
  } else if (size_t colon = authority.find(':'); colon != std::string_view::npos) {
    name = authority.substr(0, colon);
    port = authority.substr(colon);
  }
  if (!port.empty()) {
    if (port.size() < 2 || port[0] != ':') return {};
    if (!std::all_of(port.begin() + 1, port.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return {};
  }
  return Lower(name);
}

bool isIPv4(std::string_view name) {
  int dots = 0;
  for (char c : name) {
    if (c == '.') {
      ++dots;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return dots == 3;
}

bool isIPLiteral(std::string_view name) {
  return isIPv4(name) || (name.size() > 2 && name.front() == '[' && name.back() == ']');
}

std::string canonicalAuthority(std::string authority, std::string_view scheme) {
  authority = Lower(authority);
  std::string_view implied = scheme == "https" ? ":443" : ":80";
  if (authority.ends_with(implied)) authority.resize(authority.size() - implied.size());
  return authority;
}

}  // namespace

std::string Lower(std::string_view text) {
  std::string out(text);
  // Converts by hand, so the result does not depend on the locale and bytes outside A to Z stay as
  // they are.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool IsWildcard(std::string_view address) {
  return address.empty() || address == "0.0.0.0" || address == "::" || address == "[::]";
}

bool IsLoopback(std::string_view name) {
  return name == "localhost" || name == "127.0.0.1" || name == "[::1]";
}

std::string HostForm(const std::string& address) {
  std::string name = Lower(address);
  // A colon without a bracket marks an IPv6 address: "::1" becomes "[::1]", the form hostName
  // returns.
  if (name.find(':') != std::string::npos && !name.starts_with('[')) name = "[" + name + "]";
  return name;
}

bool HostAllowed(const Request& req, const std::string& listenHost) {
  if (!req.has_header("Host")) return true;
  std::string name = hostName(req.get_header_value("Host"));
  if (name.empty()) return false;
  if (IsLoopback(name)) return true;
  // DNS rebinding needs a name that its owner can point elsewhere, so with no single address to
  // compare against, only address literals pass.
  if (IsWildcard(listenHost)) return isIPLiteral(name);
  return name == HostForm(listenHost);
}

bool SameOrigin(const Request& req) {
  if (req.get_header_value("Sec-Fetch-Site") == "cross-site") return false;
  if (!req.has_header("Origin")) return true;
  std::string origin = req.get_header_value("Origin");
  size_t sep = origin.find("://");
  // Browsers send "null" for an opaque origin; it has no scheme separator and is refused here.
  if (sep == std::string::npos) return false;
  std::string scheme = Lower(origin.substr(0, sep));
  std::string authority = origin.substr(sep + 3);
  if (size_t slash = authority.find('/'); slash != std::string::npos) authority.resize(slash);
  // Host carries no scheme, so the Origin's scheme decides the implied port on both sides.
  return canonicalAuthority(authority, scheme) ==
         canonicalAuthority(req.get_header_value("Host"), scheme);
}

bool IsSafeMethod(const std::string& method) {
  return method == "GET" || method == "HEAD" || method == "OPTIONS";
}

}  // namespace movra::http
