/*
 * Checks that PointWriter, which writes a date and some named numbers as one JSON object, gives
 * the same text as a plain Writer fed member by member. byMembers produces the reference and
 * byPoints the text under test from the same points, so number formatting needs no expected
 * strings of its own. Values that JSON has no form for must make the whole serialization report
 * failure.
 */
#include "json/point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace movra {
namespace {

using json::Key;
using json::PointWriter;
using json::Serialize;
using json::Writer;
using Points = std::vector<std::pair<Time, std::vector<double>>>;

// The text the writer makes member by member.
std::string byMembers(const Points& points) {
  std::string text;
  Serialize(text, [&](Writer& w) {
    bool ok = w.StartArray();
    for (const auto& [date, values] : points) {
      ok = ok && w.StartObject() && Key(w, "date") && json::Time(w, date) && Key(w, "a") &&
           w.Double(values[0]) && Key(w, "bb") && w.Double(values[1]) && w.EndObject();
    }
    return ok && w.EndArray();
  });
  return text;
}

// The text is returned whether or not writing succeeded; ok carries the result of Serialize.
std::string byPoints(const Points& points, bool& ok) {
  std::string text;
  ok = Serialize(text, [&](Writer& w) {
    // One writer serves the whole array, because it carries number text over from the point
    // before. A new writer for each point would leave that reuse untested.
    PointWriter writer;
    bool fine = w.StartArray();
    for (const auto& [date, values] : points)
      fine = fine && writer.Write(w, date, {{"a", values[0]}, {"bb", values[1]}});
    return fine && w.EndArray();
  });
  return text;
}

// Column "a" runs 0, 0, -0.0 and column "bb" runs -0.0, 0, 0. Since 0 == -0.0 holds for doubles,
// reuse decided by == would print the wrong sign in both.
TEST(PointWriter, SameTextAsTheWriter) {
  // Repeated numbers reuse the text of the point before; 0 and -0 differ.
  Points points = {
      {Time::Date(2023, 4, 1), {0, -0.0}},
      {Time::Date(2023, 4, 2), {0, 0}},
      {Time::Date(2023, 4, 3), {-0.0, 0}},
      {Time::Date(1999, 12, 31).Add(std::chrono::seconds(86399)), {1e21, -123456789.125}},
      {Time::Date(2000, 1, 1), {1e21, -123456789.125}},
      {Time::Date(2024, 2, 29).InZone(330), {5e-324, 0.1 + 0.2}},
      {Time(), {-1e-7, std::numeric_limits<double>::max()}},
  };
  bool ok = false;
  std::string text = byPoints(points, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(text, byMembers(points));
  EXPECT_EQ(byPoints({}, ok), "[]");

  // Inside an object, after other members.
  std::string inObject;
  ASSERT_TRUE(Serialize(inObject, [&](Writer& w) {
    PointWriter writer;
    return w.StartObject() && Key(w, "x") && w.Int(1) && Key(w, "p") &&
           writer.Write(w, Time::Date(2023, 4, 1), {{"v", 2.5}}) && w.EndObject();
  }));
  EXPECT_EQ(inObject, R"({"x":1,"p":{"date":"2023-04-01T00:00:00Z","v":2.5}})");
}

TEST(PointWriter, RefusesWhatJSONCannotCarry) {
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
    bool ok = true;
    // The bad number is the last value of the second point, so the failure has to surface after a
    // good point was written. ok starts as true, so it must be actively cleared.
    byPoints({{Time::Date(2023, 4, 1), {1, 2}}, {Time::Date(2023, 4, 2), {1, bad}}}, ok);
    EXPECT_FALSE(ok);
  }
}

}  // namespace
}  // namespace movra
