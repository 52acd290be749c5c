// What following the journal costs `serve`: finding the files a journal
// reads (its include lines followed from file to file) and their stamps,
// which every journal sync does before the accounting program reads the
// journal, and which the watcher does once the files fall quiet. The journal
// is ten years at 32 spendings a day (about 117,000 transactions, 8 MB), a
// main file that includes one file a year.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "support/generated.h"
#include "watch/watch.h"

namespace {

using namespace movra;

struct Journal {
  bench::TempDatabase temp;
  std::filesystem::path main = temp.dir() / "main.ledger";
  Journal() {
    std::ofstream head(main);
    head << "; the years\n";
    for (int year = 2015; year < 2025; ++year) {
      std::string name = std::to_string(year) + ".ledger";
      head << "include " << name << "\n";
      std::ofstream out(temp.dir() / name);
      for (int day = 1; day <= 365; ++day)
        for (int i = 0; i < 32; ++i)
          out << year << "/" << (day - 1) / 31 % 12 + 1 << "/" << (day - 1) % 28 + 1 << " Shop "
              << i << "\n    Expenses:Food:" << i << "    " << 100 + i
              << ".00 INR\n    Assets:Checking\n\n";
    }
  }
};

Journal& journal() {
  static Journal j;
  return j;
}

void BM_FindJournalFilesAndStamps(benchmark::State& state) {
  const auto& main = journal().main;
  for (auto _ : state) {
    auto files = watch::FindJournalFiles(main);
    auto stamps = watch::Stamps(files);
    benchmark::DoNotOptimize(stamps);
  }
}
BENCHMARK(BM_FindJournalFilesAndStamps)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
