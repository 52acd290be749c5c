// Points of a daily series, {"date":"<RFC 3339>","<key>":<number>,...},
// each written in one piece. The series hold a point per day, per account in
// some reports, so they are the bulk of the largest answers.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "json/json.h"
#include "utils/time.h"

namespace movra::json {

struct PointMember {
  std::string_view key;  // needs no escaping
  double value;
};

// Writes the points of one series in order. Sums carried from day to day
// mostly repeat the day before, so a member whose number equals the previous
// point's reuses its text.
class PointWriter {
 public:
  // The same text as writing the members one by one; false, like the writer,
  // for a value JSON cannot carry (not-a-number or an infinity).
  bool Write(Writer& w, const movra::Time& date, std::initializer_list<PointMember> members);

 private:
  struct Number {
    uint64_t bits = 0;
    bool set = false;
    uint8_t size = 0;
    char text[30];
  };
  std::array<Number, 8> last_;
};

}  // namespace movra::json
