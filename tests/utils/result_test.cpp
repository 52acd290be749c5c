/*
 * Tests the macros that pass errors up, through three small callers of one parser, and the text
 * CurrentMessage finds inside a catch block. The parser fails in two distinct ways, so twice and
 * check can show that code and message arrive unchanged, while described replaces the code with IO
 * and wraps the message in its own text. One table feeds the same input to the three callers.
 */
#include "utils/result.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace movra {
namespace {

// Any text but the two failing ones goes to std::stoi, which throws when no number can be read, so
// the table adds only numerals.
Result<int> parse(const std::string& text) {
  if (text.empty()) return Result<int>::Fail("nothing to read", ErrorCode::InvalidInput);
  if (text == "?") return Result<int>::Fail("no such number", ErrorCode::NotFound);
  return std::stoi(text);
}

// Each helper as a caller writes it: the value on success, the callee's
// error (its kind and text, or the text the caller adds) on failure.
Result<std::string> twice(const std::string& text) {
  MOVRA_ASSIGN_OR_RETURN(int n, parse(text));
  return std::to_string(2 * n);
}

Status check(const std::string& text) {
  MOVRA_TRY(parse(text));
  return OK();
}

Result<std::string> described(const std::string& text) {
  auto inContext = [&](const std::string& why) {
    return Result<std::string>::Fail("reading \"" + text + "\": " + why, ErrorCode::IO);
  };
  // For "?" the handler gets "no such number" and the caller returns: reading "?": no such number.
  MOVRA_ASSIGN_OR_RETURN_WITH(int n, parse(text), inContext);
  return std::to_string(n);
}

TEST(Result, HelpersPassTheValueOrTheError) {
  struct Case {
    std::string text;
    std::string value;  // of twice and described; empty for a failure
    ErrorCode code;     // of twice and check on failure
    std::string message;
  };
  const Case cases[] = {
      {"21", "42", ErrorCode::IO, ""},
      {"", "", ErrorCode::InvalidInput, "nothing to read"},
      {"?", "", ErrorCode::NotFound, "no such number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto doubled = twice(c.text);
    auto checked = check(c.text);
    auto read = described(c.text);
    EXPECT_EQ(doubled.ok(), c.message.empty());
    EXPECT_EQ(checked.ok(), c.message.empty());
    EXPECT_EQ(read.ok(), c.message.empty());
    // An empty message marks a row that succeeds; its code is not looked at.
    if (c.message.empty()) {
      EXPECT_EQ(doubled.value, c.value);
      EXPECT_EQ(read.value, c.text);
      continue;
    }
    // Stops here if an error is absent, since the lines below dereference all three.
    ASSERT_TRUE(doubled.error && checked.error && read.error);
    EXPECT_EQ(doubled.error->code(), c.code);
    EXPECT_EQ(doubled.message(), c.message);
    EXPECT_EQ(checked.error->code(), c.code);
    EXPECT_EQ(checked.message(), c.message);
    EXPECT_EQ(read.error->code(), ErrorCode::IO);
    EXPECT_EQ(read.message(), "reading \"" + c.text + "\": " + c.message);
  }
}

TEST(Result, CurrentMessageNamesAnyFailure) {
  // The parameter keeps its own type, so 42 is thrown as an int, which has no what() to read.
  auto messageOf = [](auto thrown) {
    try {
      throw thrown;
    } catch (...) {
      return CurrentMessage();
    }
  };
  EXPECT_EQ(messageOf(Error(ErrorCode::IO, "disk full")), "disk full");
  EXPECT_EQ(messageOf(std::runtime_error("broken")), "broken");
  EXPECT_EQ(messageOf(42), "an unknown failure");
}

}  // namespace
}  // namespace movra
