#include "ledger/csv.h"

#include <gtest/gtest.h>

namespace movra::ledger::csv {
namespace {

using Records = std::vector<std::vector<std::string>>;

std::pair<Records, std::string> readAll(std::string_view text) {
  Reader reader(text);
  Records records;
  std::vector<std::string> fields;
  while (reader.Next(fields)) records.push_back(fields);
  return {records, reader.error().value_or("")};
}

TEST(CSV, ReadsRecords) {
  struct Case {
    std::string text;
    Records records;
  } cases[] = {
      {"", {}},
      {"\n\n", {}},
      {"a,b\n", {{"a", "b"}}},
      {"a,b", {{"a", "b"}}},
      {"\"a\",\"b,c\"\n\"\",d\n", {{"a", "b,c"}, {"", "d"}}},
      {"\"say \"\"hi\"\"\",x\n", {{"say \"hi\"", "x"}}},
      {"\"two\nlines\",x\ny,z\n", {{"two\nlines", "x"}, {"y", "z"}}},
      {"a,b\r\n\"c\",d\r\n", {{"a", "b"}, {"c", "d"}}},
      {"a,b\n\n\nc,d\n", {{"a", "b"}, {"c", "d"}}},
      {",\n", {{"", ""}}},
      {"a b , c\n", {{"a b ", " c"}}},
  };
  for (const auto& c : cases) {
    auto [records, error] = readAll(c.text);
    EXPECT_EQ(error, "") << c.text;
    EXPECT_EQ(records, c.records) << c.text;
  }
}

TEST(CSV, RejectsMalformedText) {
  struct Case {
    std::string text, error;
  } cases[] = {
      {"a,b\nc\n", "record on line 2: wrong number of fields"},
      {"a,b\nc,d,e\n", "record on line 2: wrong number of fields"},
      {"a,b\"c\n", "parse error on line 1, column 4: bare \" in non-quoted-field"},
      {"\"a\"b,c\n", "parse error on line 1, column 4: extraneous or missing \" in quoted-field"},
      {"x,y\n\"a,b\n", "parse error on line 2, column 1: extraneous or missing \" in quoted-field"},
      {"\"a\nb\"x,c\n",
       "record on line 1; parse error on line 2, column 3: extraneous or missing \" in "
       "quoted-field"},
  };
  for (const auto& c : cases) {
    auto [records, error] = readAll(c.text);
    EXPECT_EQ(error, c.error) << c.text;
  }
  // Records before the fault are still delivered; nothing after it.
  auto [records, error] = readAll("a,b\nc\nd,e\n");
  EXPECT_EQ(records, (Records{{"a", "b"}}));
}

}  // namespace
}  // namespace movra::ledger::csv
