/*
 * Turns a service's JSON answer into a document and reads typed members from it, with every
 * mismatch reported as a failed Result. A caller first passes the answer through Parse or
 * ParseBody, then takes a list with Data or Array, checks its items with Element and reads their
 * members. The returned list pointers point into the caller's document, so it must outlive them
 * and not be parsed into again meanwhile.
 */
#include "scraper/decode.h"

#include "json/json.h"

namespace movra::scraper::decode {
namespace {

template <class T>
Result<T> wrongType(std::string_view name, const char* expected) {
  return Result<T>::Fail("cannot decode member \"" + std::string(name) + "\": expected " +
                         expected);
}

}  // namespace

Result<bool> ParseBody(rapidjson::Document& doc, const std::string& body, const std::string& what) {
  // Iteratively, so that an answer nested deeper than the stack allows is
  // an error and not the end of the process.
  doc.Parse<rapidjson::kParseIterativeFlag>(body.data(), body.size());
  // RapidJSON leaves the document null after a failed parse, so this test must come before the
  // null case below; otherwise a broken or empty body would pass as an empty object.
  if (doc.HasParseError())
    return Result<bool>::Fail("cannot decode " + what + ": " + json::ParseErrorText(doc));
  if (doc.IsNull()) doc.SetObject();
  if (!doc.IsObject())
    return Result<bool>::Fail("cannot decode " + what + ": expected a JSON object");
  return Result<bool>::Ok(true);
}

Result<bool> Parse(rapidjson::Document& doc, const http::Response& response,
                   const std::string& what) {
  // Parsed before the status is looked at because the message depends on both. A good body does
  // not rescue a failure status: 503 with a valid object still fails.
  auto parsed = ParseBody(doc, response.Body, what);
  if (!http::IsSuccess(response)) {
    std::string message = StatusError(what, response.Status);
    // An error page is no answer to decode; the status is the cause.
    if (!parsed.ok()) message += " and a body that is not JSON";
    return Result<bool>::Fail(message);
  }
  return parsed;
}

Result<const rapidjson::Value*> Data(const rapidjson::Value& obj, bool mayBeEmpty) {
  using R = Result<const rapidjson::Value*>;
  // A member of another type returns its error here; a null pointer past this line means absent or
  // null.
  MOVRA_ASSIGN_OR_RETURN(const rapidjson::Value* data, Array(obj, "data"));
  if (!data) return R::Fail("the answer has no \"data\" list");
  if (data->Empty() && !mayBeEmpty) return R::Fail("the answer's \"data\" list is empty");
  return data;
}

std::string StatusError(const std::string& what, long status) {
  return "cannot use " + what + ": the service answered with status " + std::to_string(status);
}

Result<const rapidjson::Value*> Array(const rapidjson::Value& obj, std::string_view name) {
  using R = Result<const rapidjson::Value*>;
  const rapidjson::Value* v = json::FindMember(obj, name);
  if (!v || v->IsNull()) return R::Ok(nullptr);
  if (!v->IsArray()) return wrongType<const rapidjson::Value*>(name, "a list");
  return R::Ok(v);
}

Result<bool> Element(const rapidjson::Value& v, std::string_view list) {
  if (v.IsObject() || v.IsNull()) return Result<bool>::Ok(true);
  return Result<bool>::Fail("cannot decode an element of \"" + std::string(list) +
                            "\": expected an object");
}

Result<std::string> Text(const rapidjson::Value& obj, std::string_view name) {
  const rapidjson::Value* v = json::FindMember(obj, name);
  if (!v || v->IsNull()) return Result<std::string>::Ok("");
  if (!v->IsString()) return wrongType<std::string>(name, "text");
  // The explicit length keeps text with an embedded zero character whole.
  return Result<std::string>::Ok(std::string(v->GetString(), v->GetStringLength()));
}

Result<double> Number(const rapidjson::Value& obj, std::string_view name) {
  const rapidjson::Value* v = json::FindMember(obj, name);
  if (!v || v->IsNull()) return Result<double>::Ok(0);
  if (!v->IsNumber()) return wrongType<double>(name, "a number");
  return Result<double>::Ok(v->GetDouble());
}

Result<uint64_t> Unsigned(const rapidjson::Value& obj, std::string_view name) {
  const rapidjson::Value* v = json::FindMember(obj, name);
  if (!v || v->IsNull()) return Result<uint64_t>::Ok(0);
  // Refuses negative numbers and those written with a fraction: 5 passes, -5 and 5.0 do not.
  if (!v->IsUint64()) return wrongType<uint64_t>(name, "an unsigned integer");
  return Result<uint64_t>::Ok(v->GetUint64());
}

}  // namespace movra::scraper::decode
