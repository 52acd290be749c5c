/*
 * Turns fault rules written as text into Rule values, keeps them, and picks the fault that a
 * request gets. Two name tables serve both directions, parsing and printing. ParseRule builds a
 * Rule without storing it; Add stores it, and Take then matches a request's endpoint, code and
 * path against the stored rules. Access to that list holds the mutex, so rules can change while
 * requests are being answered.
 */
#include "faults.h"

#include <utility>

namespace movra::marketsim {

namespace {

const std::pair<Endpoint, std::string_view> kEndpoints[] = {
    {Endpoint::kAmfi, "amfi"},
    {Endpoint::kMfNav, "mfnav"},
    {Endpoint::kPortfolio, "portfolio"},
    {Endpoint::kNpsSchemes, "nps-schemes"},
    {Endpoint::kNpsNav, "nps-nav"},
    {Endpoint::kChart, "chart"},
    {Endpoint::kCii, "cii"},
};

// kNone has no row, so "none" cannot be parsed as a rule although FaultName prints it.
const std::pair<Fault, std::string_view> kFaults[] = {
    {Fault::kHtml500, "html-500"},
    {Fault::kTruncated, "truncated"},
    {Fault::kWrongType, "wrong-type"},
    {Fault::kEmptyData, "empty-data"},
    {Fault::kNoData, "no-data"},
    {Fault::kDropHeaders, "drop-headers"},
    {Fault::kDropBody, "drop-body"},
    {Fault::kNoAnswer, "no-answer"},
    {Fault::kNoResult, "no-result"},
    {Fault::kEmptyQuote, "empty-quote"},
    {Fault::kShortClose, "short-close"},
    {Fault::kNullClose, "null-close"},
    {Fault::kDuplicateTimestamp, "duplicate-timestamp"},
};

}  // namespace

std::string_view EndpointName(Endpoint e) {
  for (const auto& [value, name] : kEndpoints) {
    if (value == e) return name;
  }
  return "";
}

std::optional<Endpoint> ParseEndpoint(std::string_view name) {
  for (const auto& [value, n] : kEndpoints) {
    if (n == name) return value;
  }
  return std::nullopt;
}

std::string_view FaultName(Fault f) {
  for (const auto& [value, name] : kFaults) {
    if (value == f) return name;
  }
  return "none";
}

std::optional<Fault> ParseFault(std::string_view name) {
  for (const auto& [value, n] : kFaults) {
    if (n == name) return value;
  }
  return std::nullopt;
}

// A fault without a case here applies to every endpoint, so one meant for the chart alone must be
// listed. kNone applies nowhere, which keeps a default Rule from ever matching in Take.
bool Applies(Fault f, Endpoint e) {
  switch (f) {
    case Fault::kNoResult:
    case Fault::kEmptyQuote:
    case Fault::kShortClose:
    case Fault::kNullClose:
    case Fault::kDuplicateTimestamp:
      return e == Endpoint::kChart;
    case Fault::kNone:
      return false;
    default:
      return true;
  }
}

// Sets *error only when it returns nullopt. The result has remaining at 0, so it stays in force
// until cleared unless the caller sets a count.
std::optional<Rule> ParseRule(std::string_view text, std::string* error) {
  Rule rule;
  std::string_view name = text, selector;
  if (auto at = text.find('@'); at != std::string_view::npos) {
    name = text.substr(0, at);
    selector = text.substr(at + 1);
  }
  auto fault = ParseFault(name);
  if (!fault) {
    *error = "unknown fault \"" + std::string(name) + "\"";
    return std::nullopt;
  }
  rule.fault = *fault;
  if (selector.empty()) return rule;
  // A path names no endpoint to check the fault against; Take makes that check for each request
  // instead.
  if (selector.front() == '/') {
    rule.path = selector;
    return rule;
  }
  std::string_view endpoint = selector;
  // Splits at the first slash: "chart/ABC" gives the endpoint chart and the code ABC. A later
  // slash stays in the code.
  if (auto slash = selector.find('/'); slash != std::string_view::npos) {
    endpoint = selector.substr(0, slash);
    rule.code = selector.substr(slash + 1);
  }
  rule.endpoint = ParseEndpoint(endpoint);
  if (!rule.endpoint) {
    *error = "unknown endpoint \"" + std::string(endpoint) + "\"";
    return std::nullopt;
  }
  if (!Applies(rule.fault, *rule.endpoint)) {
    *error = "fault \"" + std::string(name) + "\" does not apply to " + std::string(endpoint);
    return std::nullopt;
  }
  return rule;
}

void Faults::Add(Rule rule) {
  std::lock_guard lock(mu_);
  rules_.push_back(std::move(rule));
}

void Faults::Clear() {
  std::lock_guard lock(mu_);
  rules_.clear();
}

std::vector<Rule> Faults::List() const {
  std::lock_guard lock(mu_);
  return rules_;
}

Fault Faults::Take(Endpoint e, std::string_view code, std::string_view path) {
  std::lock_guard lock(mu_);
  // Walks from the newest rule to the oldest, so a later rule overrides an earlier one that
  // matches the same request.
  for (auto it = rules_.rbegin(); it != rules_.rend(); ++it) {
    const Rule& r = *it;
    if (!Applies(r.fault, e)) continue;
    if (r.endpoint && *r.endpoint != e) continue;
    if (!r.code.empty() && r.code != code) continue;
    if (!r.path.empty() && path.substr(0, r.path.size()) != r.path) continue;
    Fault f = r.fault;
    // A count of 0 skips the decrement and never expires; a count of 1 drops to 0 and the rule
    // goes. A reverse iterator's base() lies one element past it, hence the next() to erase this
    // very rule. The fault is copied first because erasing invalidates r.
    if (it->remaining > 0 && --it->remaining == 0) rules_.erase(std::next(it).base());
    return f;
  }
  return Fault::kNone;
}

}  // namespace movra::marketsim
