/*
 * Checks two things about ledgers that include one another: CheckIncludeLoops refuses a text whose
 * include lines would make reading loop, and CopyJournalWith builds a set of copies in which one
 * file has a new text. The fixture writes its small folder afresh for each test, so the second
 * test may overwrite files without affecting the first. The first test passes texts that are never
 * saved, while the second compares the copies with the originals on disk.
 */
#include "editor/includes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/tempdir.h"

namespace movra::editor {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// main.ledger is the file being edited; the others are on disk.
class IncludeLoops : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir.path() / "2024");
    dir.write("main.ledger", "include plain.ledger\n");
    dir.write("plain.ledger", "; no includes\n");
    dir.write("back.ledger", "include plain.ledger\ninclude main.ledger\n");
    dir.write("via.ledger", "include back.ledger\n");
    dir.write("2024/jan.ledger", "include ../main.ledger\n");
    dir.write("loop-a.ledger", "include loop-b.ledger\n");
    dir.write("loop-b.ledger", "include loop-a.ledger\n");
    // The target is relative, so it resolves in the link's own folder: alias.ledger and
    // main.ledger are one file under two names, which comparing paths as text would miss.
    fs::create_symlink("main.ledger", dir.path() / "alias.ledger");
  }
  testing::TempDir dir;
};

TEST_F(IncludeLoops, RefusesTheLineThatMakesReadingLoop) {
  struct Case {
    std::string text;
    uint64_t line;        // 0: accepted
    std::string message;  // a part of the refusal
  };
  const Case cases[] = {
      {"include plain.ledger\n", 0, ""},
      {"include via.ledger\n; fine before\n", 1,
       "include this file back (via.ledger -> back.ledger"},
      {"; x\ninclude main.ledger\n", 2, "includes this file itself"},
      {"include ./main.ledger\n", 1, "includes this file itself"},
      {"include alias.ledger\n", 1, "includes this file itself"},
      {"include *.ledger\n", 1, "includes this file itself"},
      {"include 2024/jan.ledger\n", 1, "back (2024/jan.ledger -> main.ledger)"},
      {"\n\ninclude loop-a.ledger\n", 3,
       "include each other (loop-a.ledger -> loop-b.ledger -> loop-a.ledger)"},
      {"include missing.ledger\n", 0, ""},
  };
  for (const auto& c : cases) {
    auto refused = CheckIncludeLoops(c.text, dir.path(), dir.path() / "main.ledger");
    if (c.line == 0) {
      EXPECT_FALSE(refused) << c.text << ": " << refused->message;
      continue;
    }
    ASSERT_TRUE(refused) << c.text;
    EXPECT_EQ(refused->line, c.line) << c.text;
    EXPECT_TRUE(refused->message.starts_with("line " + std::to_string(c.line) + ": "))
        << refused->message;
    EXPECT_NE(refused->message.find(c.message), std::string::npos) << refused->message;
  }
  // A text that is no file of the folder loops only through files on disk.
  EXPECT_FALSE(CheckIncludeLoops("include via.ledger\n", dir.path(), {}));
  EXPECT_TRUE(CheckIncludeLoops("include loop-b.ledger\n", dir.path(), {}));
}

TEST_F(IncludeLoops, TheJournalWithANewTextReadsCopiesOnTheWayToIt) {
  dir.write("main.ledger", "include via.ledger\ninclude plain.ledger\n; end\n");
  // back.ledger no longer includes main.ledger; with that line kept, main, via and back would lead
  // to main again.
  dir.write("back.ledger", "include plain.ledger\n");
  auto made = CopyJournalWith(dir.path() / "main.ledger", dir.path() / "plain.ledger", "; new\n");
  ASSERT_TRUE(made.ok()) << made.message();
  ASSERT_TRUE(made.value);
  const auto& with = *made.value;
  // main, via and back lead to plain; each has a copy, plain has one with the new text.
  ASSERT_EQ(with.Copies.size(), 4u);
  // Names runs from copy to original, so finding a copy by name means scanning the values. No
  // match gives an empty path, which slurp reads as an empty string, so the comparisons below
  // fail.
  auto copyOf = [&](const std::string& name) {
    for (const auto& [copy, original] : with.Names)
      if (fs::path(original).filename() == name) return fs::path(copy);
    return fs::path();
  };
  EXPECT_EQ(with.Journal, copyOf("main.ledger"));
  EXPECT_EQ(slurp(copyOf("plain.ledger")), "; new\n");
  EXPECT_EQ(slurp(with.Journal), "include " + copyOf("via.ledger").string() + "\ninclude " +
                                     copyOf("plain.ledger").string() + "\n; end\n");
  EXPECT_EQ(slurp(copyOf("back.ledger")), "include " + copyOf("plain.ledger").string() + "\n");
  EXPECT_EQ(slurp(dir.path() / "main.ledger"), "include via.ledger\ninclude plain.ledger\n; end\n");

  // Nothing to copy for the journal itself or a file it does not read.
  EXPECT_FALSE(CopyJournalWith(dir.path() / "main.ledger", dir.path() / "main.ledger", "").value);
  EXPECT_FALSE(CopyJournalWith(dir.path() / "main.ledger", dir.path() / "loop-a.ledger", "").value);
}

}  // namespace
}  // namespace movra::editor
