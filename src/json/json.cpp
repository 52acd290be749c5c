#include "json/json.h"

#include <rapidjson/error/en.h>

#include <algorithm>
#include <cctype>

namespace movra::json {

const rapidjson::Value* FindMember(const rapidjson::Value& obj, std::string_view name) {
  if (!obj.IsObject()) return nullptr;
  const rapidjson::Value* folded = nullptr;
  for (auto it = obj.MemberBegin(); it != obj.MemberEnd(); ++it) {
    std::string_view key(it->name.GetString(), it->name.GetStringLength());
    if (key == name) return &it->value;
    if (!folded && key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        }))
      folded = &it->value;
  }
  return folded;
}

std::string GetString(const rapidjson::Value& obj, std::string_view name,
                      const std::string& fallback) {
  auto v = FindMember(obj, name);
  if (!v || !v->IsString()) return fallback;
  return std::string(v->GetString(), v->GetStringLength());
}

double GetDouble(const rapidjson::Value& obj, std::string_view name, double fallback) {
  auto v = FindMember(obj, name);
  if (!v || !v->IsNumber()) return fallback;
  return v->GetDouble();
}

int64_t GetInt64(const rapidjson::Value& obj, std::string_view name, int64_t fallback) {
  auto v = FindMember(obj, name);
  if (!v || !v->IsInt64()) return fallback;
  return v->GetInt64();
}

bool GetBool(const rapidjson::Value& obj, std::string_view name, bool fallback) {
  auto v = FindMember(obj, name);
  if (!v || !v->IsBool()) return fallback;
  return v->GetBool();
}

std::string ParseErrorText(const rapidjson::Document& doc) {
  return std::string(rapidjson::GetParseError_En(doc.GetParseError())) + " (at offset " +
         std::to_string(doc.GetErrorOffset()) + ")";
}

}  // namespace movra::json
