#include "json/point.h"

#include <rapidjson/internal/dtoa.h>

#include <bit>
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

// The longest text dtoa writes is 25 bytes.
constexpr size_t kNumber = 30;

}  // namespace

bool PointWriter::Write(Writer& w, const movra::Time& date,
                        std::initializer_list<PointMember> members) {
  for (const auto& m : members)
    if (!std::isfinite(m.value)) return false;
  std::string dateText = timetext::FormatRFC3339Seconds(date);
  size_t room = 12 + dateText.size();
  for (const auto& m : members) room += m.key.size() + 4 + kNumber;

  // An empty raw value puts the separator before the point.
  if (!w.RawValue("", 0, rapidjson::kObjectType)) return false;
  Buffer& out = StreamAccess::Of(w);
  char* start = out.Push(room);
  char* p = start;
  auto put = [&](const char* s, size_t n) {
    std::memcpy(p, s, n);
    p += n;
  };
  put("{\"date\":\"", 9);
  put(dateText.data(), dateText.size());
  *p++ = '"';
  size_t i = 0;
  for (const auto& m : members) {
    put(",\"", 2);
    put(m.key.data(), m.key.size());
    put("\":", 2);
    uint64_t bits = std::bit_cast<uint64_t>(m.value);
    if (i < last_.size()) {
      Number& last = last_[i];
      if (!last.set || last.bits != bits) {
        last.size = uint8_t(rapidjson::internal::dtoa(m.value, last.text) - last.text);
        last.bits = bits;
        last.set = true;
      }
      put(last.text, last.size);
    } else {
      p = rapidjson::internal::dtoa(m.value, p);
    }
    ++i;
  }
  *p++ = '}';
  out.Pop(room - size_t(p - start));
  return true;
}

}  // namespace movra::json
