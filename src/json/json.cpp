/*
 * Looks up members of parsed JSON with fallbacks, and moves long texts in bulk to the writer or to
 * a receiver. The typed getters go through FindMember and so share its rule on letter case.
 */
#include "json/json.h"

#include <rapidjson/error/en.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace movra::json {
namespace {

// Reaches the writer's output stream, which it keeps as a protected member.
struct StreamOf : Writer {
  // Named through the derived class, where the protected member is accessible; the resulting
  // pointer applies to any Writer.
  static constexpr auto member = &StreamOf::os_;
};

}  // namespace

bool RawValue(Writer& w, std::string_view json, rapidjson::Type type) {
  // An empty raw value makes the writer put the separator and count the
  // value; the text itself follows in one piece.
  static const char kNothing = 0;
  if (!w.RawValue(&kNothing, 0, type)) return false;
  Buffer* out = w.*StreamOf::member;
  // Push reserves the whole length and returns its start, so the copy fits.
  std::memcpy(out->Push(json.size()), json.data(), json.size());
  return true;
}

bool HandOver(std::string& out, const Take& take) {
  constexpr size_t kPiece = size_t(1) << 16;
  if (!take || out.size() < kPiece) return true;
  bool ok = take(out);
  // Emptied even when take fails, so the caller must stop on false; that piece is gone.
  out.clear();
  return ok;
}

const rapidjson::Value* FindMember(const rapidjson::Value& obj, std::string_view name) {
  if (!obj.IsObject()) return nullptr;
  const rapidjson::Value* folded = nullptr;
  for (auto it = obj.MemberBegin(); it != obj.MemberEnd(); ++it) {
    std::string_view key(it->name.GetString(), it->name.GetStringLength());
    // An exact name wins even after a folded match: in {"Name":1,"name":2}, "name" gives 2 and
    // "NAME" gives 1.
    if (key == name) return &it->value;
    // The sizes must be equal before std::equal, which reads as many characters of name as key
    // has.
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
  // A number written 5.0 is a double to RapidJSON and yields the fallback, as does one beyond the
  // int64 range.
  if (!v || !v->IsInt64()) return fallback;
  return v->GetInt64();
}

bool GetBool(const rapidjson::Value& obj, std::string_view name, bool fallback) {
  auto v = FindMember(obj, name);
  if (!v || !v->IsBool()) return fallback;
  return v->GetBool();
}

std::string ParseErrorText(const rapidjson::Document& doc) {
  return ParseErrorText(doc.GetParseError(), doc.GetErrorOffset());
}

std::string ParseErrorText(rapidjson::ParseErrorCode code, size_t offset) {
  return std::string(rapidjson::GetParseError_En(code)) + " (at offset " + std::to_string(offset) +
         ")";
}

}  // namespace movra::json
