// Switches that make one endpoint answer badly, so that tests can see how a
// fetcher copes with what real services sometimes send.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace movra::marketsim {

enum class Endpoint { kAmfi, kMfNav, kPortfolio, kNpsSchemes, kNpsNav, kChart, kCii };

std::string_view EndpointName(Endpoint e);
std::optional<Endpoint> ParseEndpoint(std::string_view name);

enum class Fault {
  kNone,
  // Any endpoint.
  kHtml500,      // status 500 with an HTML error page
  kTruncated,    // the first half of the normal body, as a complete answer
  kWrongType,    // one member of the wrong JSON type (a short record for the CSV)
  kEmptyData,    // "data" is an empty list (the CSV: the header alone)
  kNoData,       // no "data" member at all (the CSV: an empty body)
  kDropHeaders,  // the status line and headers, then the connection closes
  kDropBody,     // headers and half the body, then the connection closes
  kNoAnswer,     // the connection closes before anything is sent
  // The chart endpoint only.
  kNoResult,            // an empty result list with an error object
  kEmptyQuote,          // timestamps but an empty quote list
  kShortClose,          // one close fewer than timestamps
  kNullClose,           // the last close is null
  kDuplicateTimestamp,  // the last bar repeated with another close
};

std::string_view FaultName(Fault f);
std::optional<Fault> ParseFault(std::string_view name);
bool Applies(Fault f, Endpoint e);

struct Rule {
  Fault fault = Fault::kNone;
  std::optional<Endpoint> endpoint;  // any endpoint when unset
  std::string code;                  // scheme code or ticker; any when empty
  std::string path;                  // request path prefix; any when empty
  int remaining = 0;                 // answers left to spoil; 0 = until reset
};

// "NAME", "NAME@ENDPOINT", "NAME@ENDPOINT/CODE" or "NAME@/PATH-PREFIX".
std::optional<Rule> ParseRule(std::string_view text, std::string* error);

class Faults {
 public:
  void Add(Rule rule);
  void Clear();
  std::vector<Rule> List() const;
  // The fault for one request: the most recently added rule that matches and
  // applies to the endpoint. A rule with a count is used up by this call.
  Fault Take(Endpoint e, std::string_view code, std::string_view path);

 private:
  mutable std::mutex mu_;
  std::vector<Rule> rules_;
};

}  // namespace movra::marketsim
