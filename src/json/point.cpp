#include "json/point.h"

#include <rapidjson/internal/dtoa.h>

#include <cmath>
#include <cstring>
#include <string>

namespace movra::json {
namespace {

// The writer's stream, to append a piece the writer has made room for:
// writing raw text through the writer costs a store per byte.
struct StreamAccess : Writer {
  static Buffer& Of(Writer& w) { return *(w.*(&StreamAccess::os_)); }
};

}  // namespace

bool WritePoint(Writer& w, const movra::Time& date, std::initializer_list<PointMember> members) {
  constexpr size_t kNumber = 32;  // the longest text dtoa writes is 25 bytes
  for (const auto& m : members)
    if (!std::isfinite(m.value)) return false;
  std::string dateText = timetext::FormatRFC3339(date);
  size_t room = 12 + dateText.size();
  for (const auto& m : members) room += m.key.size() + 4 + kNumber;

  // An empty raw value puts the separator before the point.
  if (!w.RawValue("", 0, rapidjson::kObjectType)) return false;
  Buffer& out = StreamAccess::Of(w);
  char* start = out.Push(room);
  char* p = start;
  auto put = [&](std::string_view s) {
    std::memcpy(p, s.data(), s.size());
    p += s.size();
  };
  put("{\"date\":\"");
  put(dateText);
  *p++ = '"';
  for (const auto& m : members) {
    put(",\"");
    put(m.key);
    put("\":");
    p = rapidjson::internal::dtoa(m.value, p);
  }
  *p++ = '}';
  out.Pop(room - size_t(p - start));
  return true;
}

}  // namespace movra::json
