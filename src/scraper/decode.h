// Shared decoding of the services' JSON answers: a parsed document, and
// members read the way the answers are specified (names matched without
// regard to case, null or absent as the empty value, any other type wrong).
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "scraper/http.h"
#include "utils/result.h"

namespace movra::scraper::decode {

// A failed fetch as the user reads it: the service, what was asked of it and
// the cause, and that nothing stored was replaced.
template <class T>
Result<T> Named(Result<T> result, std::string_view service, std::string_view what) {
  if (result.ok()) return result;
  std::string cause = result.message();
  while (!cause.empty() && (cause.back() == '.' || cause.back() == ' ')) cause.pop_back();
  return Result<T>::Fail("Fetching " + std::string(what) + " from " + std::string(service) +
                             " failed: " + cause + ". The stored data is kept.",
                         result.error->code());
}

// The list member "data" of an answer that must carry one: absent and empty
// are errors saying so, unless `mayBeEmpty`.
Result<const rapidjson::Value*> Data(const rapidjson::Value& obj, bool mayBeEmpty = false);

// Parses the body; the error names what was fetched. The top level must be
// an object (or null, which reads as an object without members).
Result<bool> ParseBody(rapidjson::Document& doc, const std::string& body, const std::string& what);

// ParseBody, and then an answer with a status outside 2xx is an error too:
// an error object of the service is no empty answer that may replace the
// stored rows.
Result<bool> Parse(rapidjson::Document& doc, const http::Response& response,
                   const std::string& what);

// The error for an answer that decoded but came with a failure status.
std::string StatusError(const std::string& what, long status);

// The elements of the array member `name` of obj: nullptr when absent or
// null, an error when it is there but no array.
Result<const rapidjson::Value*> Array(const rapidjson::Value& obj, std::string_view name);

// An element of a list must be an object (null reads as an empty one).
Result<bool> Element(const rapidjson::Value& v, std::string_view list);

// Members of an element: absent or null gives the empty value; a member of
// another type is an error naming it.
Result<std::string> Text(const rapidjson::Value& obj, std::string_view name);
Result<double> Number(const rapidjson::Value& obj, std::string_view name);
Result<uint64_t> Unsigned(const rapidjson::Value& obj, std::string_view name);

}  // namespace movra::scraper::decode
