/*
 * Drives the mutual fund and NPS searches as a user at a terminal would, over a database filled
 * beforehand. SetUp writes both scheme tables into a database file in a temporary directory, and
 * the actions find it through the db_path of the configuration they are given. The terminal tests
 * pass pairs of prompt text and keystrokes, then compare the string the action's run returns: its
 * log lines, followed by the error message if it failed. The update test calls the actions
 * directly instead, because it expects them to fail before any list is needed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cli/actions.h"
#include "config/config.h"
#include "db/db.h"
#include "log/log.h"
#include "model/mutualfund/scheme/scheme.h"
#include "model/nps/scheme/scheme.h"
#include "support/pty_runner.h"
#include "support/tempdir.h"
#include "utils/error.h"

namespace movra::cli {
namespace {

namespace mf = model::mutualfund::scheme;
namespace nps = model::nps::scheme;

// A workspace whose scheme directories are already filled, and whose
// directory services cannot be reached, so that any fetch would fail.
class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dbPath_ = dir_.file("movra.db");
    // Single quotes make YAML take the path literally, so a backslash in it is not read as an
    // escape.
    config_ = config::Config::FromString("db_path: '" + dbPath_ + "'\n");
    ::setenv("MOVRA_AMFI_URL", "http://127.0.0.1:1", 1);
    ::setenv("MOVRA_LUMORA_URL", "http://127.0.0.1:1", 1);

    auto db = db::Database::Open(dbPath_);
    mf::Migrate(*db);
    // The rows are chosen to tell the filters apart. Two open-ended HDFC funds differ in the word
    // "Direct", the PPFAS fund matches the same words under another AMC, and the close-ended one
    // has both "Direct" and "Flexi" in its name, so that only its scheme type can keep it off the
    // list.
    mf::UpsertAll(*db, {
                           {0, "HDFC Mutual Fund", "101762", "HDFC Flexi Cap Fund", "Open Ended",
                            "Equity Scheme - Flexi Cap Fund", "HDFC Flexi Cap Fund - Growth Plan"},
                           {0, "HDFC Mutual Fund", "118955", "HDFC Flexi Cap Fund", "Open Ended",
                            "Equity Scheme - Flexi Cap Fund",
                            "HDFC Flexi Cap Fund - Growth Option - Direct Plan"},
                           {0, "HDFC Mutual Fund", "119999", "HDFC FMP 1100D", "Close Ended",
                            "Income", "HDFC FMP 1100D Direct Flexi"},
                           {0, "PPFAS Mutual Fund", "122639", "Parag Parikh Flexi Cap Fund",
                            "Open Ended", "Equity Scheme - Flexi Cap Fund",
                            "Parag Parikh Flexi Cap Fund - Direct Plan - Growth"},
                       });
    nps::Migrate(*db);
    // The two HDFC schemes differ only in the letter after SCHEME and in their code, so a search
    // has to match that letter to reach SM008002.
    nps::UpsertAll(*db, {
                            {0, "HDFC Pension Management Company Limited", "SM008001",
                             "HDFC PENSION FUND SCHEME E - TIER I"},
                            {0, "HDFC Pension Management Company Limited", "SM008002",
                             "HDFC PENSION FUND SCHEME C - TIER I"},
                            {0, "SBI Pension Funds Private Limited", "SM001001",
                             "SBI PENSION FUND SCHEME - CENTRAL GOVT"},
                        });
  }
  // The environment belongs to the whole process; left set, these URLs would also apply to tests
  // that run later in the same binary.
  void TearDown() override {
    ::unsetenv("MOVRA_AMFI_URL");
    ::unsetenv("MOVRA_LUMORA_URL");
  }

  // Runs an action on a terminal and reports its log lines.
  testing::PtyRun onTerminal(Status (*action)(const config::Config&, bool), bool update,
                             const std::vector<testing::PtyStep>& steps) {
    // The returned string becomes the `result` of the run. On failure the log lines gathered so
    // far come first and the message follows after "fatal: ", so a test can check both in one
    // string.
    return testing::RunOnPty(
        [&] {
          std::string logged;
          log::SetSinkForTesting(&logged);
          if (auto done = action(config_, update); !done.ok())
            return logged + "fatal: " + done.message();
          return logged;
        },
        steps);
  }

  int64_t mutualFundCount() {
    auto db = db::Database::Open(dbPath_);
    return mf::Count(*db);
  }

  // gtest builds a new fixture object for each test, so each one starts with its own directory and
  // database.
  testing::TempDir dir_;
  std::string dbPath_;
  config::Config config_;
};

TEST_F(SearchTest, MutualFundFromCachedDirectory) {
  // The "\r" is the Enter key. "flexi  direct", typed with two blanks, still finds "HDFC Flexi Cap
  // Fund - Growth Option - Direct Plan": the words need not be adjacent, and case does not matter.
  // The Growth Plan, 101762, lacks "direct" and drops out, which leaves 118955.
  auto run =
      onTerminal(RunSearchMutualFund, false, {{"AMC", "hdfc\r"}, {"Fund Name", "flexi  direct\r"}});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.result,
            log::Format(log::Level::Info, "Using cached results; pass '-u' to update the cache") +
                log::Format(log::Level::Info, "Mutual Fund Scheme Code: \x1b[1m118955\x1b[0m"));
  // Only open-ended schemes are offered.
  EXPECT_EQ(run.screen.find("FMP"), std::string::npos);
}

TEST_F(SearchTest, NPSFromCachedDirectory) {
  // "schemec" has to match "SCHEME C" across the blank and in the other case.
  auto run = onTerminal(RunSearchNPS, false,
                        {{"Pension Fund Manager", "hdfc\r"}, {"Fund Name", "schemec\r"}});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.result,
            log::Format(log::Level::Info, "Using cached results; pass '-u' to update the cache") +
                log::Format(log::Level::Info, "NPS Fund Scheme Code: \x1b[1mSM008002\x1b[0m"));
}

TEST_F(SearchTest, LeavingTheListIsFatal) {
  // The byte 0x03 is what a terminal sends for Ctrl-C.
  auto run = onTerminal(RunSearchMutualFund, false, {{"AMC", "\x03"}});
  ASSERT_TRUE(run.finished);
  EXPECT_NE(run.result.find("fatal: ^C"), std::string::npos) << run.result;
}

TEST_F(SearchTest, FailedUpdateIsFatalAndKeepsTheOldCopy) {
  std::string logged;
  log::SetSinkForTesting(&logged);
  EXPECT_FALSE(RunSearchMutualFund(config_, true).ok());
  EXPECT_FALSE(RunSearchNPS(config_, true).ok());
  // The sink holds the address of `logged`, so it is detached before that string goes out of
  // scope.
  log::SetSinkForTesting(nullptr);
  EXPECT_EQ(logged.find("Using cached results"), std::string::npos);
  // Four is the number of rows SetUp stored; an update that emptied the table before its fetch
  // succeeded would leave none.
  EXPECT_EQ(mutualFundCount(), 4);
}

}  // namespace
}  // namespace movra::cli
