// The command tree and the start-up of the real movra binary.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/process.h"

namespace movra::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Starts the stderr line that reports which configuration was read. The tests below take its
// presence or absence as the sign of whether a command got as far as loading one.
const char* kUsingConfig = "Using config file: ";

// The directory is empty, so a group that tried to load the default configuration would end with
// status 1 instead of printing its usage.
TEST(Command, GroupsPrintUsageWithoutConfiguration) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string description;
    std::vector<std::string> commands;  // in the order usage lists them
  };
  const Case cases[] = {
      {{},
       "A command line tool to manager personal finance",
       {"completion", "help", "init", "search", "serve", "update", "version"}},
      {{"search"}, "Search mutual fund", {"mutualfund", "nps"}},
      {{"completion"}, "Print a shell completion script", {"bash"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "movra" : c.args[0]);
    ProcessResult r = RunMovra(c.args, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_THAT(r.out, HasSubstr(c.description));
    size_t at = 0;
    for (const std::string& name : c.commands) {
      // Each search starts where the previous name was found, which is what checks the order. The
      // line break, the two-space indent and the space after the name make it match an entry of
      // the list, not the same word inside a description.
      size_t found = r.out.find("\n  " + name + " ", at);
      // Stops the test at the first gap, because npos as the next starting point would make the
      // names after it fail as well.
      ASSERT_NE(found, std::string::npos) << name << " missing or out of order in\n" << r.out;
      at = found;
    }
  }
}

// The help flags must be answered before any configuration is looked for: the directory has none,
// and status 0 is still expected. The help command behaves differently, as the next test shows.
TEST(Command, HelpShowsExactTexts) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {{"--help"},
       {"--config", "config file (default is ./movra.yaml)",
        "generates a sample config and journal file", "serve the WEB UI", "Sync journal data"}},
      {{"update", "-h"},
       {"Sync journal data", "-j,--journal", "update journal", "-c,--commodity",
        "update commodities", "-p,--portfolio", "update mutualfund portfolios", "--config"}},
      {{"search", "mutualfund", "--help"},
       {"Search mutual fund", "-u,--update", "update the Mutual Fund Scheme list", "--config"}},
      {{"search", "nps", "-h"},
       {"Search nps fund", "-u,--update", "update the NPS Fund Scheme list", "--config"}},
      {{"serve", "--help"}, {"serve the WEB UI", "--config"}},
      {{"init", "--help"}, {"generates a sample config and journal file"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ProcessResult r = RunMovra(c.args, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, Not(HasSubstr(kUsingConfig)));
    for (const std::string& text : c.texts) EXPECT_THAT(r.out, HasSubstr(text));
  }
}

// Unlike the --help flag, help is an ordinary command that loads the configuration first. So it
// reports the file it used, and in a directory without one it ends with status 1.
TEST(Command, HelpCommandReadsConfigurationAndDescribesTheNamedCommand) {
  TempDir dir;
  dir.write("movra.yaml", "db_path: ''\n");
  ProcessResult r = RunMovra({"help", "search", "nps"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Usage: movra search nps"));
  EXPECT_THAT(r.out, HasSubstr("update the NPS Fund Scheme list"));
  EXPECT_THAT(r.err, HasSubstr(kUsingConfig + (dir.path() / "movra.yaml").string()));

  TempDir empty;
  ProcessResult missing = RunMovra({"help"}, empty.path());
  EXPECT_EQ(missing.status, 1);
  EXPECT_THAT(missing.err, HasSubstr("FATA"));
}

TEST(Command, MissingDefaultConfigurationIsFatalAndNamesFileAndDirectory) {
  TempDir dir;
  // The first element is spelled out as a vector because the type of the braced list is deduced
  // from it; the shorter elements then convert to that type.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"update"}, {"update", "-j"}, {"serve"}}) {
    ProcessResult r = RunMovra(args, dir.path());
    EXPECT_EQ(r.status, 1);
    // The level name is wrapped in terminal escape codes, red before it and a reset after it, so
    // the expected text has to contain them too.
    EXPECT_THAT(r.err, HasSubstr("\x1b[31mFATA\x1b[0m "));
    EXPECT_THAT(r.err, HasSubstr("\"movra.yaml\""));
    EXPECT_THAT(r.err, HasSubstr(dir.path().string()));
    EXPECT_THAT(r.err, Not(HasSubstr(kUsingConfig)));
  }
}

TEST(Command, InitReadsNoConfiguration) {
  TempDir dir;
  // The price downloads fail at once on a closed port, after the
  // configuration file has been written.
  const std::string closed = "http://127.0.0.1:9";
  ProcessResult r = RunMovra(
      {"init"}, dir.path(),
      {{"MOVRA_AMFI_URL", closed}, {"MOVRA_MFNAV_URL", closed}, {"MOVRA_LUMORA_URL", closed}});
  // The exit status is left unchecked, since the downloads cannot succeed here. What counts is
  // that init does not demand the file it is about to create.
  EXPECT_THAT(r.err, Not(HasSubstr("movra.yaml\" Not Found")));
  EXPECT_THAT(r.err, Not(HasSubstr(kUsingConfig)));
  EXPECT_THAT(r.err, HasSubstr("Generating config file: "));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "movra.yaml"));
}

// Both spellings print the same line without reading a configuration: the
// project's version and, built from git or a release archive, the commit.
TEST(Command, VersionNeedsNoConfiguration) {
  TempDir dir;
  std::string first;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version"}, std::vector<std::string>{"version"}}) {
    SCOPED_TRACE(args[0]);
    ProcessResult r = RunMovra(args, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // MatchesRegex compares the whole output, so nothing may come before the name or after the
    // line break. Both "movra 1.2.3" and "movra 1.2.3 (commit 0a1b2c-dirty)" would match.
    EXPECT_THAT(r.out, ::testing::MatchesRegex(
                           "movra [0-9]+\\.[0-9]+\\.[0-9]+( \\(commit [0-9a-f]+(-dirty)?\\))?\n"));
    // The first spelling sets the text that the second must repeat exactly.
    if (first.empty()) first = r.out;
    EXPECT_EQ(r.out, first);
  }
}

// The order of choice is the MOVRA_CONFIG variable, then --config, then movra.yaml in the working
// directory. An empty --config counts as not given. All three files exist and hold the same text,
// so only the reported name tells which one was read.
TEST(Command, ConfigurationFileChoice) {
  TempDir dir;
  dir.write("movra.yaml", "db_path: ''\n");
  dir.write("env.yaml", "db_path: ''\n");
  dir.write("flag.yml", "db_path: ''\n");
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string env;
    // The path as the program reports it: the default with its full directory, a file named by
    // flag or environment just as it was given.
    std::string used;
  };
  const Case cases[] = {
      {"default", {"help"}, "", (dir.path() / "movra.yaml").string()},
      {"flag before command", {"--config", "flag.yml", "help"}, "", "flag.yml"},
      {"flag after command", {"help", "--config", "flag.yml"}, "", "flag.yml"},
      {"empty flag", {"help", "--config", ""}, "", (dir.path() / "movra.yaml").string()},
      {"environment beats flag", {"help", "--config", "flag.yml"}, "env.yaml", "env.yaml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> env;
    // An empty env field leaves the variable unset rather than setting it to an empty string.
    if (!c.env.empty()) env["MOVRA_CONFIG"] = c.env;
    ProcessResult r = RunMovra(c.args, dir.path(), env);
    EXPECT_EQ(r.status, 0) << r.err;
    // The space after the path marks its end, so a longer name that merely begins with the
    // expected one does not pass.
    EXPECT_THAT(r.err, HasSubstr(kUsingConfig + c.used + " "));
  }
}

TEST(Command, UnreadableConfigurationIsFatal) {
  TempDir dir;
  dir.write("broken.yaml", "journal_path: [unclosed\n");
  dir.write("movra.toml", "db_path = ''\n");
  // One file has a bracket that is never closed, one does not exist, and one is TOML rather than
  // YAML. Even help must stop on each, as it loads the configuration first.
  for (const char* file : {"broken.yaml", "absent.yaml", "movra.toml"}) {
    SCOPED_TRACE(file);
    ProcessResult r = RunMovra({"help"}, dir.path(), {{"MOVRA_CONFIG", file}});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("FATA"));
    EXPECT_THAT(r.err, Not(HasSubstr(kUsingConfig)));
  }
}

// A mistyped setting stops every command that reads the file before it does
// anything: the error names the file, line and column, the value and what
// is allowed, and the command ends with status 1.
TEST(Command, MistypedSettingsStopUpdateAndServe) {
  TempDir dir;
  dir.write("main.ledger", "2023/04/01 Rent\n    Expenses:Rent    100 INR\n    Assets:Checking\n");
  const std::string head = "journal_path: main.ledger\ndb_path: movra.db\n";
  struct Case {
    std::string yaml;
    std::string error;  // after "<path>:"
  } cases[] = {
      {"commodities:\n  - name: NIFTY\n    type: mutualfund\n    code: 1\n    tax_category: "
       "equty\n",
       "7:19: \"tax_category\" is \"equty\"; allowed values: equity, debt"},
      {"watch_journal: maybe\n",
       "3:16: \"watch_journal\" is \"maybe\"; allowed values: true, false"},
      {"ledger_cli: hleder\n",
       "3:13: \"ledger_cli\" is \"hleder\"; allowed values: ledger, hledger"},
      {"commodities:\n  - name: NIFTY\n    type: fund\n    code: 1\n",
       "5:11: \"type\" is \"fund\"; allowed values: mutualfund, nps, stock"},
      {"retirement:\n  swr: four\n", "4:8: \"swr\" must be a number, not \"four\""},
      {"commodities:\n  - {name: A, type: nps, code: 1}\n  - {name: A, type: nps, code: 2}\n",
       "5:5: the commodity \"A\" is configured twice (first on line 4)"},
      {"allocation_targets:\n  - name: Equity\n    accounts: ['Assets:[Equity']\n",
       "5:16: the pattern \"Assets:[Equity\" in \"accounts\" cannot match any account: its "
       "brackets or backslashes are malformed"},
  };
  const std::string path = (dir.path() / "movra.yaml").string();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    dir.write("movra.yaml", head + c.yaml);
    for (const char* command : {"update", "serve"}) {
      SCOPED_TRACE(command);
      ProcessResult r = RunProcess({MOVRA_BINARY, command}, dir.path(), {}, 20);
      EXPECT_EQ(r.status, 1);
      EXPECT_THAT(r.err, HasSubstr("ERRO\x1b[0m " + path + ":" + c.error));
      EXPECT_THAT(r.err, HasSubstr("The configuration " + path +
                                   " has 1 error (listed above): nothing was done"));
      // Together with the missing database file, these show that the command stopped before doing
      // any work: no configuration was accepted, no server listened and no database was created.
      EXPECT_THAT(r.err, Not(HasSubstr(kUsingConfig)));
      EXPECT_THAT(r.err, Not(HasSubstr("Listening")));
      EXPECT_FALSE(std::filesystem::exists(dir.path() / "movra.db"));
    }
  }

  // A key movra does not know is a warning, and the command runs.
  dir.write("movra.yaml", head +
                              "commodities:\n  - name: NIFTY\n    type: mutualfund\n    code: 1\n"
                              "    tax_catgory: equity\n");
  ProcessResult r = RunMovra({"update", "-j"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("WARN\x1b[0m " + path +
                               ":7:5: unknown key \"tax_catgory\" in an entry of \"commodities\"; "
                               "did you mean tax_category?"));
  EXPECT_THAT(r.err, HasSubstr(kUsingConfig));
}

// Covers an unknown long flag, an unknown command and an unknown short flag on a nested command. A
// valid configuration is present, so the missing "Using config file" line shows that parsing fails
// before the file is read.
TEST(Command, ParserErrorPrintsItsLineAndUsageThenFails) {
  TempDir dir;
  dir.write("movra.yaml", "db_path: ''\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"update", "--bogus"}, {"frobnicate"}, {"search", "nps", "-x"}}) {
    SCOPED_TRACE(args[0]);
    ProcessResult r = RunMovra(args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("Error: "));
    EXPECT_THAT(r.err, HasSubstr("Usage: movra"));
    EXPECT_THAT(r.err, HasSubstr("FATA"));
    EXPECT_THAT(r.err, Not(HasSubstr(kUsingConfig)));
  }
}

TEST(Command, ServeFailsWhenTheDatabaseCannotBeOpened) {
  TempDir dir;
  // The directory "missing" is never created, and SQLite does not create parent directories. The
  // configuration itself is valid, so the failure comes from opening the database.
  dir.write("movra.yaml", "db_path: " + (dir.path() / "missing" / "movra.db").string() + "\n");
  ProcessResult r = RunMovra({"serve"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("FATA"));
}

TEST(Command, BashCompletionCompletesCommandsAndFlags) {
  TempDir dir;
  dir.write("movra.yaml", "db_path: ''\n");
  ProcessResult script = RunMovra({"completion", "bash"}, dir.path());
  ASSERT_EQ(script.status, 0) << script.err;
  dir.write("movra.bash", script.out);
  // Calls the generated function the way bash would, without an interactive shell: t puts its
  // arguments in COMP_WORDS, points COMP_CWORD at the last one and prints the replies on one line.
  // An empty last argument stands for a cursor after a space.
  dir.write("complete.sh", R"(source ./movra.bash
t() { COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=(); _movra_complete; echo "${COMPREPLY[*]}"; }
t movra se
t movra search ""
t movra --config movra.yaml search n
t movra update --j
t movra help search ""
t movra --config movra.ba
)");
  ProcessResult r = RunProcess({"bash", "complete.sh"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // One line for each call of t, in order. The third shows that --config and its value are skipped
  // when the command is worked out; the last completes a file name, which exists because the
  // script was saved as movra.bash above.
  EXPECT_EQ(r.out,
            "search serve\n"
            "mutualfund nps -h --help --config\n"
            "nps\n"
            "--journal\n"
            "mutualfund nps\n"
            "movra.bash\n");
}

}  // namespace
}  // namespace movra::testing
