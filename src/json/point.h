// One point of a daily series, {"date":"<RFC 3339>","<key>":<number>,...},
// written in one piece. The series hold a point per day, per account in some
// reports, so they are the bulk of the largest answers.
#pragma once

#include <initializer_list>
#include <string_view>

#include "json/json.h"
#include "utils/time.h"

namespace movra::json {

struct PointMember {
  std::string_view key;  // needs no escaping
  double value;
};

// The same text as writing the members one by one; false, like the writer,
// for a value JSON cannot carry (not-a-number or an infinity).
bool WritePoint(Writer& w, const movra::Time& date, std::initializer_list<PointMember> members);

}  // namespace movra::json
