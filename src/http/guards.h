// The checks every request passes before its route: the Host header (DNS
// rebinding), the origin of a request that changes data (cross-site forms
// and fetches), and what the listen address says about who can connect.
#pragma once

#include <string>
#include <string_view>

#include "http/message.h"

namespace movra::http {

// A Host header naming the loopback interface or the listen address (any
// address literal when listening on every interface); no header passes.
bool HostAllowed(const Request& req, const std::string& listenHost);
// The browser's Origin and Sec-Fetch-Site agree with the Host; clients that
// send neither header pass.
bool SameOrigin(const Request& req);
bool IsSafeMethod(const std::string& method);
// The address listens on every interface.
bool IsWildcard(std::string_view address);
bool IsLoopback(std::string_view name);
// ASCII letters lower-cased.
std::string Lower(std::string_view text);
// The listen address in the form it takes inside a Host header.
std::string HostForm(const std::string& address);

}  // namespace movra::http
