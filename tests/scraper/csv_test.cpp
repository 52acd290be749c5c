#include "scraper/csv.h"

#include <gtest/gtest.h>

namespace movra::scraper::csv {
namespace {

TEST(Csv, ReadsLenientQuotingAndLineEnds) {
  struct Case {
    const char* text;
    std::vector<Record> want;
  };
  const Case cases[] = {
      {"a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}},
      {"a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
      {"a,b\n\n1,2", {{"a", "b"}, {"1", "2"}}},                // blank line, no final LF
      {"a,b\n5\" pipe,x\n", {{"a", "b"}, {"5\" pipe", "x"}}},  // quote in unquoted field
      {"a,b\n\"x, y\",\"say \"\"hi\"\"\"\n", {{"a", "b"}, {"x, y", "say \"hi\""}}},
      {"a,b\n\"lone \" quote\",z\n", {{"a", "b"}, {"lone \" quote", "z"}}},
      {"a,b\n\"two\nlines\",z\n", {{"a", "b"}, {"two\nlines", "z"}}},
      {"a,b\n,\n", {{"a", "b"}, {"", ""}}},
      {" a , b \n", {{" a ", " b "}}},
      {"", {}},
      {"\n\n", {}},
  };
  for (const auto& c : cases) {
    auto r = ReadAll(c.text);
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.message();
    EXPECT_EQ(r.value, c.want) << c.text;
  }
}

TEST(Csv, EveryRecordMustBeAsWideAsTheFirst) {
  for (const char* text : {"a,b,c\n1,2\n", "a,b\n1,2\n1,2,3\n"}) {
    auto r = ReadAll(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_NE(r.message().find("wrong number of fields"), std::string::npos);
  }
  auto r = ReadAll("a,b\n1,2\n\n1,2,3\n");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.message().find("line 4"), std::string::npos) << r.message();
}

}  // namespace
}  // namespace movra::scraper::csv
