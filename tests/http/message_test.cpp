/*
 * Checks how request targets and Range headers are parsed and how a Response treats header values
 * with line breaks. The tables call the parsers directly, without a server, and compare the filled
 * outputs as well as the returned flag, so what a refused input leaves behind is part of the
 * contract.
 */
#include "http/message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace movra::http {
namespace {

TEST(Message, TargetsSplitIntoADecodedPathAndParameters) {
  struct Case {
    std::string target;
    bool ok;
    std::string path;
    // Expected pairs stand in the order Params iterates, not that of the target: q=1&q=1&flag
    // gives flag, then q. A refused target may still fill its outputs; /g?a=1?b=2 leaves path /g
    // and a=1.
    std::vector<std::pair<std::string, std::string>> params;
  } cases[] = {
      {"/api/ledger", true, "/api/ledger", {}},
      {"/a%20b+c", true, "/a b+c", {}},
      {"/%u20AC%zz%4", true, "/\xE2\x82\xAC%zz%4", {}},
      {"/g?account=Assets%3AEquity", true, "/g", {{"account", "Assets:Equity"}}},
      {"/g?q=a+b&q=c", true, "/g", {{"q", "a b"}, {"q", "c"}}},
      // A pair sent twice counts once; a key alone has an empty value.
      {"/g?q=1&q=1&flag", true, "/g", {{"flag", ""}, {"q", "1"}}},
      {"/g?a==b&=c", true, "/g", {{"a", "b"}, {"c", ""}}},
      {"/g?", true, "/g", {}},
      {"/g?a=1?b=2", false, "/g", {{"a", "1"}}},
  };
  for (const auto& c : cases) {
    std::string path;
    Params params;
    EXPECT_EQ(ParseTarget(c.target, path, params), c.ok) << c.target;
    EXPECT_EQ(path, c.path) << c.target;
    std::vector<std::pair<std::string, std::string>> got(params.begin(), params.end());
    EXPECT_EQ(got, c.params) << c.target;
  }
}

TEST(Message, RangeHeadersAreReadOrRefusedWhole) {
  struct Case {
    std::string header;
    bool ok;
    // -1 stands for an end that was not given: bytes=-20 reads as {-1, 20}. A refused header
    // leaves no ranges, not even the good first one of "bytes=0-1,".
    Ranges ranges;
  } cases[] = {
      {"bytes=0-9", true, {{0, 9}}}, {"bytes=-20", true, {{-1, 20}}},
      {"bytes=5-", true, {{5, -1}}}, {"bytes=0-0, 2-3,\t7-", true, {{0, 0}, {2, 3}, {7, -1}}},
      {"bytes=-", true, {{-1, -1}}}, {"bytes=9-5", false, {}},
      {"bytes=a-b", false, {}},      {"bytes=0-1 ,2-3", false, {}},
      {"bytes=0-1,", false, {}},     {"items=0-1", false, {}},
      {"bytes= 0-1", false, {}},     {"bytes=99999999999999999999-", false, {}},
  };
  for (const auto& c : cases) {
    Ranges ranges;
    EXPECT_EQ(ParseRanges(c.header, ranges), c.ok) << c.header;
    EXPECT_EQ(ranges, c.ranges) << c.header;
  }
}

TEST(Message, HeadersIgnoreCaseAndRefuseLineBreaks) {
  Response res;
  res.set_header("Content-Type", "text/plain");
  res.set_header("X-Evil", "a\r\nSet-Cookie: b");
  res.set_redirect("/next\nX: y");
  EXPECT_TRUE(res.has_header("content-type"));
  EXPECT_FALSE(res.has_header("X-Evil"));
  EXPECT_FALSE(res.has_header("Location"));
  EXPECT_EQ(res.status, -1);
  res.set_content("text", "text/html");
  EXPECT_EQ(res.get_header_value_count("Content-Type"), 1u);
  EXPECT_EQ(res.get_header_value("CONTENT-TYPE"), "text/html");
}

}  // namespace
}  // namespace movra::http
