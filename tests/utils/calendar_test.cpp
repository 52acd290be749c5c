/*
 * Checks the calendar helpers against a financial year that begins on 1 April. Tables of dates and
 * expected results drive the label, parsing and boundary tests, and the labels written by FY and
 * FYHuman are fed back through FYStartYear. Dates are read in the zone the Time carries, so the
 * tables include instants that fall in different months depending on the offset. The last two
 * tests cover the range check and the grouping of postings by month and by year.
 */
#include "utils/calendar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <utility>

#include "model/posting/posting.h"

namespace movra::utils {
namespace {

// The second half of a label is the closing year modulo 100 without zero padding, so 1 April 2008
// gives 2008-9 and 1 January 2000 gives 1999-0.
TEST(Calendar, FinancialYearLabels) {
  struct Case {
    Time date;
    const char* fy;
    const char* human;
  } cases[] = {
      {Time::Date(2024, 3, 31), "2023-24", "2023 - 24"},
      {Time::Date(2024, 4, 1), "2024-25", "2024 - 25"},
      {Time::Date(2023, 5, 15), "2023-24", "2023 - 24"},
      {Time::Date(2024, 2, 10), "2023-24", "2023 - 24"},
      {Time::Date(2008, 4, 1), "2008-9", "2008 - 9"},
      {Time::Date(2000, 1, 1), "1999-0", "1999 - 0"},
      // 31 March 23:00 UTC is already 1 April at +05:30, and 31 March 23:00
      // at +05:30 is still March there.
      {Time::Date(2024, 3, 31).Add(std::chrono::hours(23)).InZone(330), "2024-25", "2024 - 25"},
      {Time::Date(2024, 3, 31).Add(std::chrono::minutes(23 * 60 - 330)).InZone(330), "2023-24",
       "2023 - 24"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(timetext::FormatStored(c.date));
    EXPECT_EQ(FY(c.date), c.fy);
    EXPECT_EQ(FYHuman(c.date), c.human);
    // Either label reads back as the year it names.
    int start = c.date.Month() >= 4 ? c.date.Year() : c.date.Year() - 1;
    // January to March belong to the year that began the April before: 10 February 2024 has start
    // 2023, which is what both of its labels must parse to.
    EXPECT_EQ(FYStartYear(c.fy), start);
    EXPECT_EQ(FYStartYear(c.human), start);
  }
}

// The part after the dash must name the year following the first, in short or full form. That is
// why 2008-9, 2008-09 and 2008-2009 all give 2008, while 2008-10 and 2008-08 give nothing, as do a
// two-digit start, a missing end and trailing text.
TEST(Calendar, FinancialYearOfALabelWrittenAnyWay) {
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"2008-9", 2008},           {"2008-09", 2008},         {"2008 - 9", 2008},
      {"2008-2009", 2008},        {"1999-0", 1999},          {"1999-00", 1999},
      {"2023-24", 2023},          {"2008-10", std::nullopt}, {"2008-08", std::nullopt},
      {"2008", std::nullopt},     {"2008-", std::nullopt},   {"08-09", std::nullopt},
      {"2008-09x", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& [label, start] : cases) EXPECT_EQ(FYStartYear(label), start) << label;
}

TEST(Calendar, MonthAndYearBoundaries) {
  struct Case {
    Time date;
    // Both end columns hold midnight at the start of the last day, not its last instant: 10
    // February 2024 ends its month at 29 February 00:00.
    Time beginMonth, endMonth, beginFY, endFY;
  } cases[] = {
      {Time::Date(2024, 1, 15), Time::Date(2024, 1, 1), Time::Date(2024, 1, 31),
       Time::Date(2023, 4, 1), Time::Date(2024, 3, 31)},
      {Time::Date(2024, 2, 10), Time::Date(2024, 2, 1), Time::Date(2024, 2, 29),
       Time::Date(2023, 4, 1), Time::Date(2024, 3, 31)},
      {Time::Date(2023, 1, 31), Time::Date(2023, 1, 1), Time::Date(2023, 1, 31),
       Time::Date(2022, 4, 1), Time::Date(2023, 3, 31)},
      {Time::Date(2023, 4, 1), Time::Date(2023, 4, 1), Time::Date(2023, 4, 30),
       Time::Date(2023, 4, 1), Time::Date(2024, 3, 31)},
      {Time::Date(2023, 12, 31).Add(std::chrono::hours(10)), Time::Date(2023, 12, 1),
       Time::Date(2023, 12, 31), Time::Date(2023, 4, 1), Time::Date(2024, 3, 31)},
      // Read in its own zone: 31 March 20:00 UTC is 1 April at +05:30.
      {Time::Date(2023, 3, 31).Add(std::chrono::hours(20)).InZone(330), Time::Date(2023, 4, 1),
       Time::Date(2023, 4, 30), Time::Date(2023, 4, 1), Time::Date(2024, 3, 31)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(timetext::FormatStored(c.date));
    // Comparing stored text rather than values makes the written offset count too, so a date at
    // +05:30 must still yield a boundary with the offset of a plain Time::Date.
    EXPECT_EQ(timetext::FormatStored(BeginningOfMonth(c.date)),
              timetext::FormatStored(c.beginMonth));
    EXPECT_EQ(timetext::FormatStored(EndOfMonth(c.date)), timetext::FormatStored(c.endMonth));
    EXPECT_EQ(timetext::FormatStored(BeginningOfFinancialYear(c.date)),
              timetext::FormatStored(c.beginFY));
    EXPECT_EQ(timetext::FormatStored(EndOfFinancialYear(c.date)), timetext::FormatStored(c.endFY));
  }
  Time local = Time::Date(2023, 6, 1).Add(std::chrono::hours(2)).InZone(-300);
  // 02:00 UTC on 1 June is 21:00 on 31 May at -05:00. ToDate keeps that local day but writes it as
  // midnight at +00:00.
  EXPECT_EQ(timetext::FormatStored(ToDate(local)), "2023-05-31 00:00:00+00:00");
}

TEST(Calendar, IsWithDateIncludesBothEnds) {
  Time start = Time::Date(2023, 4, 1), end = Time::Date(2024, 3, 31);
  EXPECT_TRUE(IsWithDate(start, start, end));
  EXPECT_TRUE(IsWithDate(end, start, end));
  // The end is an instant, midnight on 31 March, so ten o'clock that same day already lies outside
  // the range.
  EXPECT_FALSE(IsWithDate(end.Add(std::chrono::hours(10)), start, end));
  EXPECT_FALSE(IsWithDate(start.Add(-std::chrono::microseconds(1)), start, end));
  // Instants compare whatever their zones.
  EXPECT_TRUE(IsWithDate(end.InZone(330), start, end));
}

TEST(Calendar, GroupingKeepsInputOrder) {
  // The amount serves as a tag that tells the postings apart once they are grouped.
  auto mk = [](Time d, double amount) {
    Posting p;
    p.Date = d;
    p.Amount = amount;
    return p;
  };
  std::vector<Posting> postings = {mk(Time::Date(2023, 4, 1), 1), mk(Time::Date(2023, 3, 31), 2),
                                   mk(Time::Date(2023, 4, 20), 3), mk(Time::Date(2024, 3, 31), 4)};
  auto months = GroupByMonth(postings);
  ASSERT_EQ(months.size(), 3u);
  // The size is asserted, not just expected, because the indexing that follows would run past the
  // end of a shorter group.
  ASSERT_EQ(months["2023-04"].size(), 2u);
  EXPECT_EQ(months["2023-04"][0].Amount, 1);
  EXPECT_EQ(months["2023-04"][1].Amount, 3);
  EXPECT_EQ(months["2023-03"].size(), 1u);
  // Year groups are keyed by the spaced label. Postings 1, 3 and 4 fall between 1 April 2023 and
  // 31 March 2024, so posting 4 is third in its group.
  auto years = GroupByFY(postings);
  ASSERT_EQ(years.size(), 2u);
  EXPECT_EQ(years["2022 - 23"].size(), 1u);
  ASSERT_EQ(years["2023 - 24"].size(), 3u);
  EXPECT_EQ(years["2023 - 24"][2].Amount, 4);
}

}  // namespace
}  // namespace movra::utils
