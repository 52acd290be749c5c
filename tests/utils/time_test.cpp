/*
 * Checks that Time survives a trip through its two text forms, and that its date arithmetic and
 * calendar fields behave at month, year and zone boundaries.
 */
#include "utils/time.h"

#include <gtest/gtest.h>

namespace movra {
namespace {

TEST(TimeText, StoredAndRFC3339RoundTrip) {
  struct Case {
    std::string stored, rfc;
  } cases[] = {
      {"2023-04-01 00:00:00+00:00", "2023-04-01T00:00:00Z"},
      {"2023-04-01 10:30:05.25+05:30", "2023-04-01T10:30:05.25+05:30"},
      {"0001-01-01 00:00:00+00:00", "0001-01-01T00:00:00Z"},
      {"9999-12-31 23:59:59.000001-09:45", "9999-12-31T23:59:59.000001-09:45"},
      {"2024-02-29 00:00:00-00:30", "2024-02-29T00:00:00-00:30"},
  };
  // The table holds the first and last years with four digits, fractions without trailing zeros,
  // and -00:30, whose sign would be lost if it were read from the hour number alone.
  for (const auto& c : cases) {
    auto t = timetext::ParseStored(c.stored);
    ASSERT_TRUE(t) << c.stored;
    EXPECT_EQ(timetext::FormatStored(*t), c.stored);
    EXPECT_EQ(timetext::FormatRFC3339(*t), c.rfc);
    auto r = timetext::ParseRFC3339(c.rfc);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, *t);
  }
  EXPECT_TRUE(Time().IsZero());
  EXPECT_EQ(timetext::FormatRFC3339(Time()), "0001-01-01T00:00:00Z");
  EXPECT_FALSE(timetext::ParseStored("2023-02-30 00:00:00+00:00"));
  EXPECT_FALSE(timetext::ParseDay("2023/4/01", '/'));
  EXPECT_EQ(*timetext::ParseDay("2023/04/01", '/'), Time::Date(2023, 4, 1));
}

TEST(Time, AddDateNormalisesLikeADayCount) {
  // 31 January plus a month is 31 February, three days past the 28th in 2023, hence 3 March.
  EXPECT_EQ(Time::Date(2023, 1, 31).AddDate(0, 1, 0), Time::Date(2023, 3, 3));
  // Day 31 - 31 = 0 of February is the last day of January.
  EXPECT_EQ(Time::Date(2024, 1, 31).AddDate(0, 1, -31), Time::Date(2024, 1, 31));
  EXPECT_EQ(Time::Date(2023, 12, 31).AddDate(0, 0, 1), Time::Date(2024, 1, 1));
  EXPECT_EQ(Time::Date(2023, 13, 1), Time::Date(2024, 1, 1));
  EXPECT_EQ(Time::Date(2023, 3, 0), Time::Date(2023, 2, 28));
  // Calendar fields are read in the value's own zone.
  Time t = Time::Date(2024, 3, 31).Add(std::chrono::hours(23)).InZone(330);
  // 23:00 UTC plus 5:30 is 04:30 on 1 April; the 17:00 case below reaches only 22:30 on 31 March.
  EXPECT_EQ(t.Month(), 4);
  Time u = Time::Date(2024, 3, 31).Add(std::chrono::hours(17)).InZone(330);
  EXPECT_EQ(u.Month(), 3);
  EXPECT_EQ(u.Day(), 31);
}

}  // namespace
}  // namespace movra
