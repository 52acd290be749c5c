/*
 * Checks the list picker at two levels: the Matches predicate on plain strings, and Select reading
 * keys from one descriptor and drawing to another. The cases that need no terminal, an empty list
 * and a closed pipe, call Select directly. Key handling goes through choose, which folds the
 * outcome and the state of the terminal mode into one string, so that one comparison covers both.
 */
#include "terminal/selection.h"

#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/pty_runner.h"

namespace movra::terminal {
namespace {

TEST(SelectionFilter, MatchesWordsAgainstItemWithoutBlanks) {
  struct Case {
    std::string input, item;
    bool match;
  };
  // Words may come in any order, but each must occur in the item: "flexi caps" fails since
  // "flexicap" holds no "caps". Only blanks part words: "a\tb" stays one word and fails, although
  // "a" and "b" both occur in "Axis Bluechip".
  const std::vector<Case> cases = {
      {"hdfc  flexi", "HDFC Flexi Cap Fund", true},
      {"hdfc  flexi", "HDFCFlexiCap", true},
      {"hdfc  flexi", "HDFC Small Cap Fund", false},
      {"hdfc  flexi", "Parag Parikh Flexi Cap Fund", false},
      {"flexi cap", "Flexi Cap", true},
      {"flexicap", "Flexi Cap", true},
      {"FLEXI", "flexi cap", true},
      {"cap flexi", "Flexi Cap", true},
      {"flexi caps", "Flexi Cap", false},
      {"", "anything", true},
      {"", "", true},
      {"   ", "Axis Bluechip", true},
      {"a\tb", "Axis Bluechip", false},
      {"x", "", false},
      {"\xc3\x89QUITY", "\xc3\xa9quity fund", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Matches(c.input, c.item), c.match) << "'" << c.input << "' / '" << c.item << "'";
}

TEST(SelectionList, NoItemsIsAnError) {
  // Both descriptors are invalid, so the expected message has to come from the empty list and not
  // from a read.
  auto result = Select(-1, -1, "AMC", {});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.message(), "No items to choose from for AMC");
}

TEST(SelectionList, EndOfPipedInputIsEndOfInput) {
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  ::close(in[1]);
  // The write end is closed already, so a read returns 0 at once; left open, it would block
  // forever.
  auto result = Select(in[0], out[1], "AMC", {"One", "Two"});
  ::close(in[0]);
  ::close(out[0]);
  ::close(out[1]);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.message(), kEndOfInput);
}

const std::vector<std::string> kFunds = {"Axis Bluechip Fund", "HDFC Flexi Cap Fund",
                                         "Parag Parikh Flexi Cap Fund", "SBI Small Cap Fund"};

// Runs the list on a terminal, types the keys after the first drawing, and
// reports the choice (or error) and whether the terminal mode came back.
testing::PtyRun choose(const std::vector<std::string>& items, const std::string& keys) {
  return testing::RunOnPty(
      [&] {
        termios before{}, after{};
        ::tcgetattr(STDIN_FILENO, &before);
        auto result = Select(STDIN_FILENO, STDOUT_FILENO, "Fund Name", items);
        ::tcgetattr(STDIN_FILENO, &after);
        // The local and input flags hold line buffering, echo, signal keys and the translation of
        // Enter.
        bool restored = before.c_lflag == after.c_lflag && before.c_iflag == after.c_iflag;
        return std::string(restored ? "restored " : "raw ") +
               (result.ok() ? "ok " + result.value : "error " + result.message());
      },
      {{"Fund Name", keys}});
}

TEST(SelectionList, KeysOnATerminal) {
  struct Case {
    const char* name;
    std::string keys;
    std::string report;
  };
  // In the case without a match, Enter is ignored, \x15 clears "zzz", and two downs from the first
  // item reach the third. Ctrl-C arrives as a key and becomes an error text, not a signal.
  const std::vector<Case> cases = {
      {"first item", "\r", "restored ok Axis Bluechip Fund"},
      {"filter, down, enter", "flexi\x1b[B\r", "restored ok Parag Parikh Flexi Cap Fund"},
      {"backspace edits", "flexx\x7fi hd\r", "restored ok HDFC Flexi Cap Fund"},
      {"enter without match waits", "zzz\r\x15\x1b[B\x1b[B\r",
       "restored ok Parag Parikh Flexi Cap Fund"},
      {"up at the top stays", "\x1b[A\x1b[A\r", "restored ok Axis Bluechip Fund"},
      {"down at the end stays", "small\x1b[B\x1b[B\r", "restored ok SBI Small Cap Fund"},
      {"ctrl-c", "fle\x03", "restored error ^C"},
      {"ctrl-d", "\x04", "restored error ^D"},
  };
  for (const auto& c : cases) {
    auto run = choose(kFunds, c.keys);
    EXPECT_TRUE(run.finished) << c.name;
    EXPECT_EQ(run.result, c.report) << c.name;
  }
}

TEST(SelectionList, ShowsTenRowsAndScrolls) {
  std::vector<std::string> items;
  for (int i = 1; i <= 15; ++i)
    items.push_back("Item " + std::string(i < 10 ? "0" : "") + std::to_string(i));
  std::string twelveDown;
  for (int i = 0; i < 12; ++i) twelveDown += "\x1b[B";

  auto run = choose(items, twelveDown + "\r");
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.result, "restored ok Item 13");
  // The first drawing ends before the first key is handled.
  size_t firstDown = run.screen.find("Item 02\x1b[0m");
  // If the highlighted Item 02 were never found, this would be the whole output, and the check for
  // Item 11 would fail.
  std::string first = run.screen.substr(0, firstDown);
  EXPECT_NE(first.find("Item 10"), std::string::npos);
  EXPECT_EQ(first.find("Item 11"), std::string::npos);
  EXPECT_NE(run.screen.find("Item 13"), std::string::npos);

  run = choose(items, twelveDown + "\x1b[5~\r");  // a page up from row 13
  EXPECT_EQ(run.result, "restored ok Item 03");
}

}  // namespace
}  // namespace movra::terminal
