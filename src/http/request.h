// Reading the members of a decoded request body the way the routes agree on:
// an absent or null member gives the zero value, a member of another type is
// refused with 400 {"error": message} like a body that cannot be decoded.
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "http/message.h"

namespace movra::http {

bool StringMember(const rapidjson::Value& body, std::string_view key, std::string& out,
                  Response& res);
bool IntMember(const rapidjson::Value& body, std::string_view key, int64_t& out, Response& res);

}  // namespace movra::http
