// Thin helpers over RapidJSON: the writer every response goes through, time
// members in RFC 3339, and member lookup that ignores letter case.
#pragma once

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <functional>
#include <string>
#include <string_view>

#include "utils/time.h"

namespace movra::json {

using Buffer = rapidjson::StringBuffer;
using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Writes a value to a fresh buffer; false when the writer refused a value
// (not-a-number or an infinity), in which case the text is not valid JSON.
template <class F>
bool Serialize(std::string& out, F&& write) {
  Buffer buffer;
  Writer writer(buffer);
  bool ok = write(writer);
  out.assign(buffer.GetString(), buffer.GetSize());
  return ok && writer.IsComplete();
}

inline bool Key(Writer& w, std::string_view key) {
  return w.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
}
inline bool String(Writer& w, std::string_view s) {
  return w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}
inline bool Time(Writer& w, const movra::Time& t) {
  return String(w, timetext::FormatRFC3339Seconds(t));
}

// Writes a complete, already valid JSON value of the given type (with the
// separator the writer owes before it) in one copy. Writer::RawValue copies
// byte by byte, which for answers of many megabytes costs more than
// producing them.
bool RawValue(Writer& w, std::string_view json, rapidjson::Type type);

// Takes the pieces of a large text as it is written, so that the whole
// text is never held at once; false stops the writer.
using Take = std::function<bool(std::string_view piece)>;
// Hands the text written so far to take once it holds a piece's worth and
// empties it; without take the text keeps growing.
bool HandOver(std::string& out, const Take& take);

// The member with exactly this name, else the first whose name matches
// without regard to case; nullptr when there is none or obj is no object.
const rapidjson::Value* FindMember(const rapidjson::Value& obj, std::string_view name);

// Readers that tolerate absence: the fallback when the member is missing or
// of another type.
std::string GetString(const rapidjson::Value& obj, std::string_view name,
                      const std::string& fallback = "");
double GetDouble(const rapidjson::Value& obj, std::string_view name, double fallback = 0);
int64_t GetInt64(const rapidjson::Value& obj, std::string_view name, int64_t fallback = 0);
bool GetBool(const rapidjson::Value& obj, std::string_view name, bool fallback = false);

// The parser's message for a failed parse, e.g. "Invalid value." with offset.
std::string ParseErrorText(const rapidjson::Document& doc);
std::string ParseErrorText(rapidjson::ParseErrorCode code, size_t offset);

}  // namespace movra::json
