// The demo workspace and the scheme searches against the market-data
// simulator: real fetchers, real files, the real accounting program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "cli/actions.h"
#include "config/config.h"
#include "db/db.h"
#include "log/log.h"
#include "model/nps/scheme/scheme.h"
#include "store/store.h"
#include "support/marketsim.h"
#include "support/pty_runner.h"
#include "support/tempdir.h"
#include "sync/sync.h"
#include "utils/error.h"

namespace movra::cli {
namespace {

// Reads the bytes unchanged, whitespace included. A file that cannot be opened gives an empty
// string, not an error.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Meant for queries that return a single number. Without a row the result is 0; with several, the
// last one counts.
int64_t count(db::Database& db, const std::string& sql) {
  int64_t n = 0;
  db.With([&](db::Conn& c) { c.Query(sql, {}, [&](const db::Row& r) { n = r.Int(0); }); });
  return n;
}

class WorkspaceTest : public ::testing::Test {
 protected:
  void SetUp() override { sim_.ExportURLs(); }
  // Both the URLs and the log sink are global to the process. The tests point the sink at a string
  // of their own, so it must be detached before anything logs in a later test.
  void TearDown() override {
    for (const char* name :
         {"MOVRA_AMFI_URL", "MOVRA_MFNAV_URL", "MOVRA_YAHOO_URL", "MOVRA_LUMORA_URL"})
      ::unsetenv(name);
    log::SetSinkForTesting(nullptr);
  }

  // RunInit in the directory, the working directory restored afterwards.
  void initIn(const std::filesystem::path& dir) {
    // RunInit takes no path and writes into the working directory, which is shared by the whole
    // process. It is restored on both ways out, since a test left inside a temporary directory
    // would break relative paths in those that follow.
    auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    Status done;
    try {
      done = RunInit();
    } catch (...) {
      std::filesystem::current_path(previous);
      throw;
    }
    std::filesystem::current_path(previous);
    // Checked only after the directory is restored, because a failed ASSERT returns at once. It
    // leaves this helper, not the test that called it.
    ASSERT_TRUE(done.ok()) << done.message();
  }

  testsupport::MarketSim sim_;
  testing::TempDir dir_;
};

TEST_F(WorkspaceTest, InitWritesAWorkspaceThatSyncs) {
  std::string logged;
  log::SetSinkForTesting(&logged);
  // The working directory is reported with symbolic links resolved, so the expected paths must be
  // resolved too or they would differ from the logged ones.
  std::filesystem::path dir = std::filesystem::canonical(dir_.path());
  std::string config = (dir / "movra.yaml").string();
  std::string journal = (dir / "personal.ledger").string();

  initIn(dir);
  std::string first = readFile(journal);
  initIn(dir);
  std::string second = readFile(journal);

  // rfind with position 0 can match only at the start, so this tests a prefix. The messages of the
  // second run follow in the same string and are not compared.
  EXPECT_EQ(logged.rfind(log::Format(log::Level::Info, "Generating config file: " + config) +
                             log::Format(log::Level::Info, "Generating journal file: " + journal),
                         0),
            0u);
  for (const auto& path : {config, journal}) {
    // The mask drops the file type bits and leaves the permissions.
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
    EXPECT_EQ(st.st_mode & 0777, 0644u) << path;
  }
  // A second run replaces the journal: new figures, one home purchase.
  EXPECT_NE(first, second);
  // The first and the last occurrence are at the same place, so the new journal was not appended
  // to the old one.
  EXPECT_EQ(second.find("Home purchase"), second.rfind("Home purchase"));

  // What `movra update` does with the written configuration.
  auto settings = config::Config::FromFile(config);
  EXPECT_EQ(settings.JournalPath(), journal);
  auto db = db::Database::Open(settings.DBPath());
  store::Store store(db, settings);
  sync::SyncJournal(store);
  sync::SyncCommodities(store);
  // The generated figures change from run to run, so the postings have only a lower bound, while
  // the number of priced commodities is exact.
  EXPECT_GT(count(*db, "SELECT count(*) FROM postings"), 1000);
  EXPECT_EQ(count(*db, "SELECT count(DISTINCT commodity_name) FROM prices"), 6);
  // A negative quantity is a sale, so the demo journal must hold units that were sold as well as
  // bought.
  EXPECT_GT(count(*db, "SELECT count(*) FROM postings WHERE commodity = 'NIFTY' AND quantity < 0"),
            0);
}

TEST_F(WorkspaceTest, SearchesFetchAnEmptyOrStaleDirectory) {
  std::string dbPath = dir_.file("movra.db");
  auto settings = config::Config::FromString("db_path: '" + dbPath + "'\n");
  {
    auto db = db::Database::Open(dbPath);
    // Only the NPS table is prepared. The mutual fund search below starts on a database without
    // any schemes, and has to fetch them although no update is asked for.
    model::nps::scheme::Migrate(*db);
    model::nps::scheme::UpsertAll(*db, {{0, "Old Manager", "XX000001", "Old Scheme"}});
  }
  // Both searches have the same signature, so one helper runs either of them on a terminal and
  // returns its log with any error message at the end.
  auto run = [&](Status (*action)(const config::Config&, bool), bool update,
                 const std::vector<testing::PtyStep>& steps) {
    return testing::RunOnPty(
        [&] {
          std::string logged;
          log::SetSinkForTesting(&logged);
          if (auto done = action(settings, update); !done.ok())
            return logged + "fatal: " + done.message();
          return logged;
        },
        steps);
  };

  auto mf = run(RunSearchMutualFund, false, {{"AMC", "ppfas\r"}, {"Fund Name", "flexi direct\r"}});
  EXPECT_NE(mf.result.find("Fetching Mutual Fund Scheme list from AMFI Website"), std::string::npos)
      << mf.result;
  EXPECT_NE(mf.result.find("Mutual Fund Scheme Code: \x1b[1m122639\x1b[0m"), std::string::npos)
      << mf.result;

  // The NPS table already has a row, so it takes the update flag to make this search fetch.
  auto nps = run(RunSearchNPS, true,
                 {{"Pension Fund Manager", "hdfc\r"}, {"Fund Name", "schemeg-tieri\r"}});
  EXPECT_NE(nps.result.find("NPS Fund Scheme Code: \x1b[1mSM008003\x1b[0m"), std::string::npos)
      << nps.result;
  // The old row must be gone after the update, not merely joined by the new ones.
  EXPECT_EQ(nps.screen.find("Old Manager"), std::string::npos);
}

}  // namespace
}  // namespace movra::cli
