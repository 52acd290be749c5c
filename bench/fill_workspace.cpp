// Fills a workspace's database from its journal in pieces (support/pieces.h),
// for journals that one run of `ledger csv` cannot read on this kind of
// machine (a million postings), and notes the journal's files as a sync
// notes them, so that `movra serve` on the workspace starts on the data
// without syncing again:
//
//   fill_workspace --config DIR/movra.yaml
//
// Only the postings are filled, as `movra update -j` fills them; the prices
// come from the journal's own P lines and @ prices.
#include <fmt/format.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "cli/commands.h"
#include "config/config.h"
#include "db/db.h"
#include "model/migrate.h"
#include "model/posting/posting.h"
#include "store/store.h"
#include "support/pieces.h"
#include "support/process.h"

int main(int argc, char** argv) {
  using namespace movra;
  std::string configPath;
  bench::ParseOptions(argc, argv, {{"--config", &configPath}},
                      "fill_workspace --config DIR/movra.yaml");
  if (configPath.empty()) {
    std::fprintf(stderr, "usage: fill_workspace --config DIR/movra.yaml\n");
    return 2;
  }
  try {
    auto start = std::chrono::steady_clock::now();
    config::Config config = config::Config::FromFile(configPath);
    store::Store store(db::Database::Open(config.DBPath(), 1), config);
    model::MigrateServeTables(store.db());
    cli::DescribeJournalReads(store);
    // Noted before the pieces are read, as a sync notes it: a file changed
    // meanwhile differs from its note, and the next start syncs.
    model::posting::Refill::Read read{
        std::filesystem::file_time_type::clock::now() - std::chrono::seconds(2),
        store.DescribeJournal()};
    auto dir = std::filesystem::path(config.DBPath()).parent_path();
    bench::FillInPieces(store, dir.empty() ? "." : dir, read);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    fmt::print("filled {} in {:.1f} s; peak memory {:.0f} MB, ledger {:.0f} MB\n", config.DBPath(),
               seconds, double(self.ru_maxrss) / 1024, double(children.ru_maxrss) / 1024);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fill_workspace: %s\n", e.what());
    return 1;
  }
  return 0;
}
