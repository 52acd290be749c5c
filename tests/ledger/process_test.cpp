#include "ledger/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "ledger/journal_test_util.h"

namespace movra::ledger::process {
namespace {

TEST(Process, PassesArgumentsAsTheyAreWithoutAShell) {
  // The first argument is printf's format, which printf repeats for the arguments that follow, so
  // even the empty one shows up as a pair of brackets. A shell would have expanded $HOME and the
  // star.
  std::vector<std::string> args = {"[%s]\n",   "two words", "a \"quoted\" 'one'", "$HOME", "*",
                                   "; exit 3", ""};
  Result r = process::Run("printf", args);
  ASSERT_FALSE(r.startError);
  EXPECT_TRUE(r.Succeeded());
  EXPECT_EQ(r.out, "[two words]\n[a \"quoted\" 'one']\n[$HOME]\n[*]\n[; exit 3]\n[]\n");
  EXPECT_EQ(r.err, "");
}

TEST(Process, CapturesBothStreamsAndTheExitStatus) {
  // Two megabytes on each stream, far beyond a pipe's buffer: a reader that
  // drained one stream before the other would hang here.
  Result r = process::Run("sh", {"-c",
                                 "head -c 2000000 /dev/zero | tr '\\0' o; "
                                 "head -c 2000000 /dev/zero | tr '\\0' e >&2; "
                                 "echo done; exit 3"});
  ASSERT_FALSE(r.startError);
  EXPECT_FALSE(r.Succeeded());
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.StatusText(), "exit status 3");
  EXPECT_EQ(r.out, std::string(2000000, 'o') + "done\n");
  EXPECT_EQ(r.err, std::string(2000000, 'e'));

  // The shell kills itself, so there is no exit status to report and the text names the signal.
  Result killed = process::Run("sh", {"-c", "kill -9 $$"});
  EXPECT_FALSE(killed.Succeeded());
  EXPECT_EQ(killed.StatusText(), "signal: killed");

  Result input = process::Run("cat", {});
  EXPECT_TRUE(input.Succeeded());
  EXPECT_EQ(input.out, "") << "standard input is empty";
}

TEST(Process, LookupFailures) {
  testing::TempDir dir;
  {
    // PATH holds nothing but an empty directory, so the lookup fails even where ledger is
    // installed.
    testing::ScopedPath path(dir.path());
    Result r = process::Run("ledger", {"--version"});
    EXPECT_TRUE(r.notFound);
    EXPECT_FALSE(r.Succeeded());
    EXPECT_EQ(r.startError.value_or(""), "exec: \"ledger\": executable file not found in $PATH");
  }
  {
    // A program that only a relative PATH entry finds is refused.
    std::string tool = dir.Write("tool", "#!/bin/sh\necho planted\n");
    ::chmod(tool.c_str(), 0755);
    std::string old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    // An empty PATH entry, here before the colon, means the current directory, which is where the
    // tool lies.
    testing::ScopedPath path(":/usr/bin");
    Result r = process::Run("tool", {});
    // Restored before the checks, so that the process does not stay in a directory that is about
    // to be removed.
    std::filesystem::current_path(old);
    EXPECT_TRUE(r.notFound);
    EXPECT_EQ(r.startError.value_or(""),
              "exec: \"tool\": cannot run executable found relative to current directory");
    EXPECT_EQ(r.out, "");
  }
  {
    // The same tool runs once PATH names its directory in full, so the refusal above was due to
    // the relative entry.
    testing::ScopedPath path(dir.path());
    Result r = process::Run("tool", {});
    EXPECT_TRUE(r.Succeeded()) << r.StatusText();
    EXPECT_EQ(r.out, "planted\n");
  }
}

TEST(Process, StopsAChildAtTheTimeLimit) {
  using namespace std::chrono;
  struct Case {
    std::string script;
  } cases[] = {
      {"echo started; sleep 30"},
      // The child closes its output and goes on.
      {"exec >/dev/null 2>&1; sleep 30"},
      // A descendant inherits the pipes and outlives the killed child.
      {"sleep 30 & echo started; wait"},
  };
  for (const auto& c : cases) {
    auto start = steady_clock::now();
    Result r = process::Run("sh", {"-c", c.script}, {milliseconds(300), std::nullopt});
    auto took = steady_clock::now() - start;
    EXPECT_FALSE(r.Succeeded()) << c.script;
    EXPECT_EQ(r.timedOut, milliseconds(300)) << c.script;
    EXPECT_EQ(r.StatusText(), "sh did not finish within 300 ms and was stopped") << c.script;
    // Five seconds leaves room for a slow machine but is far below the thirty-second sleeps, so
    // waiting for the child or its descendant would fail.
    EXPECT_LT(took, seconds(5)) << c.script;
  }
  Result quick = process::Run("sh", {"-c", "echo done"}, {seconds(30), std::nullopt});
  EXPECT_TRUE(quick.Succeeded()) << quick.StatusText();
  EXPECT_EQ(quick.out, "done\n");
}

TEST(Process, ChildrenRunWithoutCoreDumpsAndUnderTheirMemoryLimit) {
  using std::chrono::seconds;
  constexpr uint64_t kLimit = uint64_t(100) << 20;
  Result limits =
      process::Run("sh", {"-c", "ulimit -c; ulimit -v"}, {seconds(30), std::nullopt, kLimit});
  ASSERT_TRUE(limits.Succeeded()) << limits.StatusText();
  EXPECT_EQ(limits.out, "0\n102400\n");
  Result unlimited = process::Run("sh", {"-c", "ulimit -c"});
  EXPECT_EQ(unlimited.out, "0\n");

  // A child that runs out stops at the limit, and the answer says so.
  Result greedy = process::Run("awk", {"BEGIN { s = \"x\"; while (1) s = s s }"},
                               {seconds(30), std::nullopt, kLimit});
  EXPECT_FALSE(greedy.Succeeded());
  EXPECT_TRUE(greedy.OutOfMemory()) << greedy.err;
  EXPECT_TRUE(greedy.StatusText().starts_with("awk stopped at its memory limit of 100 MB"))
      << greedy.StatusText();
  EXPECT_NE(greedy.StatusText().find("program_memory_limit_mb"), std::string::npos);
  // Without a limit of its own a failing child is not taken for one.
  Result failing = process::Run("sh", {"-c", "echo out of memory >&2; exit 1"});
  EXPECT_FALSE(failing.OutOfMemory());
  EXPECT_EQ(failing.StatusText(), "exit status 1");
}

TEST(Process, OutputIsReadWhileTheChildRuns) {
  // The child writes its second line only once the test has seen the
  // first: a reader that waited for the end would wait for the time limit.
  testing::TempDir dir;
  std::string go = dir.path() + "/go";
  // With sh -c, the argument after the script becomes $0, which hands over the file name without
  // quoting it into the script.
  Running child("sh",
                {"-c", "echo first; while [ ! -e \"$0\" ]; do sleep 0.01; done; echo second", go},
                {std::chrono::seconds(60), std::nullopt});
  char buffer[64];
  // The child loops until the file exists, so this read can return nothing beyond the first line.
  size_t n = child.Read(buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, n), "first\n");
  dir.Write("go", "");
  n = child.Read(buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, n), "second\n");
  // Zero bytes mark the end of output.
  EXPECT_EQ(child.Read(buffer, sizeof buffer), 0u);
  Result r = child.Finish();
  EXPECT_TRUE(r.Succeeded()) << r.StatusText();
  // Output already taken through Read is not repeated in the result.
  EXPECT_EQ(r.out, "");

  // Standard error is kept up to its bound, and the rest is drained.
  Result noisy = process::Run("sh", {"-c", "head -c 6000000 /dev/zero | tr '\\0' e >&2; echo out"});
  // If reading stopped at the bound, the child would block on a full pipe and never reach its
  // echo.
  EXPECT_TRUE(noisy.Succeeded()) << noisy.StatusText();
  EXPECT_EQ(noisy.err, std::string(kErrorLimit, 'e'));
  EXPECT_EQ(noisy.out, "out\n");
}

TEST(Process, MinimalEnvironmentKeepsOnlyPathZoneAndCharset) {
  testing::ScopedEnv option("LEDGER_PRICE_DB", "/etc/passwd");
  testing::ScopedEnv home("HOME", "/root");
  testing::ScopedEnv zone("TZ", "Asia/Kolkata");
  for (auto lang : {std::optional<std::string>("de_DE.UTF-8"), std::optional<std::string>()}) {
    // Both variables are cleared so that the settings of the machine running the test cannot
    // affect the character set chosen. In the second round LANG is missing too, and C.UTF-8 is
    // expected.
    testing::ScopedEnv l("LANG", lang), a("LC_ALL", std::nullopt), c("LC_CTYPE", std::nullopt);
    Result r = process::Run("env", {}, {std::chrono::seconds(30), MinimalEnvironment()});
    ASSERT_TRUE(r.Succeeded()) << r.StatusText();
    std::string expected = "PATH=" + std::string(std::getenv("PATH")) +
                           "\nTZ=Asia/Kolkata\nLANG=" + lang.value_or("C.UTF-8") + "\n";
    EXPECT_EQ(r.out, expected);
  }
}

}  // namespace
}  // namespace movra::ledger::process
