/*
 * Reads single members of a decoded JSON object into plain values. On false the 400 is already
 * written and the route must return, so calls can be chained with ||.
 */
#include "http/request.h"

#include "http/reply.h"
#include "json/json.h"

namespace movra::http {
namespace {

bool refuse(Response& res, std::string_view key, const char* wanted) {
  ReplyError(res, 400, "member \"" + std::string(key) + "\" must be " + wanted);
  return false;
}

}  // namespace

bool StringMember(const rapidjson::Value& body, std::string_view key, std::string& out,
                  Response& res) {
  out.clear();
  const rapidjson::Value* v = json::FindMember(body, key);
  if (!v || v->IsNull()) return true;
  if (!v->IsString()) return refuse(res, key, "a string");
  // Taken by length, so a null character inside the string is kept.
  out.assign(v->GetString(), v->GetStringLength());
  return true;
}

bool IntMember(const rapidjson::Value& body, std::string_view key, int64_t& out, Response& res) {
  out = 0;
  const rapidjson::Value* v = json::FindMember(body, key);
  if (!v || v->IsNull()) return true;
  // Refuses 1.0 and whole numbers beyond 64 signed bits too.
  if (!v->IsInt64()) return refuse(res, key, "an integer");
  out = v->GetInt64();
  return true;
}

}  // namespace movra::http
