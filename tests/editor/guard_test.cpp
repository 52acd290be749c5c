/*
 * Checks which journal texts CheckJournalText refuses and which it lets through, and how
 * StaysInside judges single paths. Each test starts from the same folder tree, built anew by
 * SetUp, with links that lead out of the journal folder and one that stays in it. An empty result
 * means accepted; a refusal carries a line number and a message. The last test also hands refused
 * texts to the real ledger and hledger, to show that the harm is real, so it needs both programs
 * installed.
 */
#include "editor/guard.h"

#include <gtest/gtest.h>

#include "ledger/backends.h"
#include "ledger/journal_test_util.h"

namespace movra::editor {
namespace {

namespace fs = std::filesystem;

// A complete entry: the second posting has no amount and takes the balance, so this text can stand
// before or after a tested line without an error of its own.
constexpr const char* kEntry = "2023/01/01 x\n    Assets:A    1 INR\n    Assets:B\n";

// A journal folder beside a folder outside it that holds a secret and a
// journal; the journal folder holds links that lead out and one that does not.
class Guard : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = root.path() + "/journal";
    outside = root.path() + "/outside";
    // Makes the journal folder and its subfolder in one call. The folders must exist before the
    // writes below, since an ofstream creates no missing folder and write reports no failure.
    fs::create_directories(folder + "/sub");
    fs::create_directories(outside);
    write(outside + "/secret", "root:x:0:0:SECRET:/root:/bin/bash\n");
    write(outside + "/o.ledger", "2023/01/02 OUTSIDE\n    Assets:OUTSIDE    1 INR\n    Assets:Y\n");
    write(folder + "/main.ledger", kEntry);
    write(folder + "/sub/part.ledger", kEntry);
    // A link to a file and a link to a folder: sub/evil.ledger and outdir/o.ledger look local by
    // name, yet the data lies outside. same.ledger resolves to main.ledger and must stay allowed.
    fs::create_symlink(outside + "/secret", folder + "/sub/evil.ledger");
    fs::create_symlink(outside, folder + "/outdir");
    fs::create_symlink(folder + "/main.ledger", folder + "/same.ledger");
  }
  static void write(const std::string& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is in the file before a
    // later step or another program reads it.
    std::ofstream(path, std::ios::binary) << text;
  }
  // With the default empty saved text, no include is excused for being in the saved file already.
  std::optional<Refusal> check(const std::string& text, const std::string& saved = "") {
    return CheckJournalText(text, folder, saved);
  }

  testing::TempDir root;
  std::string folder, outside;
};

TEST_F(Guard, RefusesCodeOptionsAndIncludesThatLeaveTheFolder) {
  struct Case {
    std::string line;
    std::string why;
  } cases[] = {
      {"python\n    import os\n    os.system(\"id > pwned\")", "\"python\" runs code"},
      {"!python", "\"python\" runs code"},
      {"@python", "\"python\" runs code"},
      {"python\t\r", "\"python\" runs code"},
      {"Python", "\"python\" runs code"},
      {"import os", "\"import\" runs code"},
      {"--import evil.py", "option lines"},
      {"--output /tmp/x", "option lines"},
      {"-xoutput /tmp/x", "option lines"},
      {"!--price-db /etc/passwd", "option lines"},
      {std::string("python\0x", 8), "NUL character"},
      {"include /etc/shadow", "reads a file outside the journal's folder"},
      {"include ../outside/o.ledger", "reads a file outside"},
      {"include sub/../../outside/o.ledger", "reads a file outside"},
      {"!include ../outside/o.ledger", "reads a file outside"},
      {"include\t../outside/o.ledger\r", "reads a file outside"},
      {"include ~/o.ledger", "home folder"},
      {"include sub/evil.ledger", "reads a file outside"},
      {"include outdir/o.ledger", "reads a file outside"},
      {"include ../outside/*.ledger", "reads a file outside"},
      {"include ../o*/o.ledger", "pattern that reaches into other folders"},
      {"include **/*.ledger", "pattern that reaches into other folders"},
      {"include sub/*.ledger", "matches \"evil.ledger\", which leads outside"},
      {"include journal:../outside/o.ledger", "reads a file outside"},
  };
  for (const auto& c : cases) {
    auto refusal = check(std::string(kEntry) + "\n" + c.line + "\n" + kEntry);
    ASSERT_TRUE(refusal) << c.line;
    EXPECT_EQ(refusal->line, 5u) << c.line;
    // With a start position of 0, rfind matches only at the very beginning, so this tests a
    // prefix.
    EXPECT_EQ(refusal->message.rfind("line 5: ", 0), 0u) << refusal->message;
    EXPECT_NE(refusal->message.find(c.why), std::string::npos) << refusal->message;
  }
}

TEST_F(Guard, AcceptsJournalsThatStayInside) {
  // The risky words stand here where they are harmless: in comments, a payee, an account name and
  // an alias. The includes cover an absolute path, a path that leaves the folder and comes back, a
  // pattern whose matches all stay inside, and a file that does not exist.
  std::string text = std::string(kEntry) +
                     "; python and include /etc/shadow in a comment\n"
                     "2023/01/03 python import include\n"
                     "    ; include /etc/shadow\n"
                     "    Expenses:python    1 INR\n"
                     "    Assets:B\n"
                     "include main.ledger\n"
                     "include same.ledger\n"
                     "include sub/part.ledger\n"
                     "include " +
                     folder +
                     "/main.ledger\n"
                     "include ../journal/main.ledger\n"
                     "include *.ledger\n"
                     "include missing.ledger\n"
                     "account Assets:A\n"
                     "alias python=Expenses:Snakes\n"
                     "apply account Home\n"
                     "end apply account\n"
                     "commodity INR\n"
                     "P 2023/01/01 NIFTY 100 INR\n"
                     "= /Food/\n"
                     "    Expenses:Tips    0.1\n"
                     "~ monthly\n"
                     "    Expenses:Rent    10 INR\n"
                     "    Assets:B\n";
  // An accepted text gives the empty message of a default Refusal; comparing messages makes a
  // failure print the reason.
  EXPECT_EQ(check(text).value_or(Refusal{}).message, "");
  // A UTF-8 byte order mark before the first line must not change the verdict.
  EXPECT_EQ(check("\xEF\xBB\xBF" + text).value_or(Refusal{}).message, "");
  EXPECT_FALSE(check(""));
}

TEST_F(Guard, TellsPathsThatLeaveTheFolder) {
  struct Case {
    std::string path;
    bool inside;
  } cases[] = {
      {"main.ledger", true},          {"same.ledger", true},      {"sub/part.ledger", true},
      {"missing.ledger", true},       {"sub/evil.ledger", false}, {"outdir/o.ledger", false},
      {"../outside/o.ledger", false},
  };
  // The path is judged by where its links lead, not by its spelling: same.ledger and
  // sub/evil.ledger are both links inside the folder, but only the first ends there.
  for (const auto& c : cases)
    EXPECT_EQ(StaysInside(folder, fs::path(folder) / c.path), c.inside) << c.path;
}

TEST_F(Guard, AnIncludeTheSavedFileHoldsMayStay) {
  std::string saved = std::string(kEntry) + "include ../outside/o.ledger\npython\n    pass\n";
  EXPECT_FALSE(check("include ../outside/o.ledger  \n" + std::string(kEntry), saved));
  auto other = check("include ../outside/o.ledger\ninclude /etc/shadow\n", saved);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->line, 2u);
  auto code = check("python\n    pass\n", saved);
  ASSERT_TRUE(code) << "code never carries over";
  EXPECT_EQ(code->line, 1u);
}

// The texts that the guard refuses do harm when the real ledger reads them:
// each runs code (a marker file appears) or reads a line from outside the
// folder. The guard stands between them and the program.
TEST_F(Guard, RefusesWhatTheRealProgramsWouldRunOrRead) {
  std::string marker = root.path() + "/ran";
  fs::path module = folder + "/movra_probe_module.py";
  // Importing this module creates the marker file, which proves that the program ran the code.
  write(module, "open(\"" + marker + "\", \"w\").write(\"x\")\n");
  struct Case {
    std::string program, text;
    bool runs;
  } cases[] = {
      {"ledger", "python\n    open(\"" + marker + "\", \"w\").write(\"x\")\n", true},
      {"ledger", "--import " + module.string() + "\n", true},
      {"ledger", "include " + outside + "/o.ledger\n", false},
      {"ledger", "include ../outside/o.ledger\n", false},
      {"ledger", "include sub/evil.ledger\n", false},
      {"ledger", "include outdir/o.ledger\n", false},
      {"hledger", "include ../o*/o.ledger\n", false},
      {"hledger", "include journal:../outside/o.ledger\n", false},
      {"hledger", "include sub/evil.ledger\n", false},
  };
  for (const auto& c : cases) {
    // The tested text comes first and a valid entry follows, so the program has something to
    // report on.
    std::string text = c.text + kEntry;
    // The probe lies in the journal folder because relative includes resolve against the file that
    // holds them.
    std::string path = folder + "/probe.ledger";
    write(path, text);
    // --args-only keeps ledger from reading init files and environment settings, so the outcome
    // depends on these arguments alone.
    std::vector<std::string> args = c.program == "ledger"
                                        ? std::vector<std::string>{"--args-only", "-f", path, "bal"}
                                        : std::vector<std::string>{"-f", path, "print"};
    auto run = ledger::process::Run(c.program, args, {std::chrono::seconds(60), std::nullopt});
    fs::remove(path);
    if (c.runs) {
      EXPECT_TRUE(fs::exists(marker)) << c.text;
    } else {
      // Both streams count: an outside journal shows up in the report, while the secret is no
      // journal and can surface in an error that quotes its line.
      std::string said = run.out + run.err;
      EXPECT_TRUE(said.find("OUTSIDE") != said.npos || said.find("SECRET") != said.npos)
          << c.text << said;
    }
    // Removed after each case, so that the next running case has to create its own marker;
    // removing a missing file is no error.
    fs::remove(marker);
    EXPECT_TRUE(check(text)) << c.text;
  }
}

}  // namespace
}  // namespace movra::editor
